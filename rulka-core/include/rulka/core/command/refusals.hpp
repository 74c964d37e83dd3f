#pragma once
// Why a command gives nothing for the selection it is run on, as a message
// of the English resource for the status line. Every command the user can
// run either changes something or says why it did not: a greyed button,
// a key pressed for a command that is not available, and an Apply that
// finds nothing to do all end here.
//
// The reason is worked out after the fact from the document and the
// selection the command saw; the commands themselves keep reporting only
// "unchanged". Availability comes first (the step of is_command_available
// that said no), then what the command needs that this selection lacks.
// Reads whole meshes for some commands: for a refusal, not for every frame.
#include <optional>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

struct CommandRefusal {
  // A message id naming the reason ("extrude-needs-open-edges").
  const char* message_id = nullptr;
  // The message takes the argument `command`: the command's title.
  bool names_command = false;
};

// The message shown when no reason is known: a command that should have
// acted or explained. A test keeps every command of the table off it.
inline constexpr const char* kUnexplainedRefusal = "command-changed-nothing";

// Why `id` does nothing with the document's selection. `amount` is the
// value a tool was applied with (distance, thickness, influence), when it
// has one: a value too small to act on is the reason then.
CommandRefusal command_refusal(const Document& document, CommandId id, std::optional<float> amount = std::nullopt);

}  // namespace rulka
