#pragma once
// The command registry: one fixed row per modelling tool and one-shot
// command, in ascending id order (every id 0..80 but 33, `smartPoly`, which
// has no row). The interface iterates it for menus, buttons, shortcuts and
// help; the availability check and the dispatchers look rows up here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

inline constexpr std::uint8_t kNoCommandSlot = 255;

struct CommandDescriptor {
  // As shown to the user ("M", "Ctrl+1", "Shift+F"); none on seven rows.
  std::optional<std::string_view> shortcut;
  std::optional<std::string_view> panel_title;  // present on six rows
  std::string_view label;                       // English title
  std::string_view description;                 // English one-sentence description
  std::string_view icon;                        // symbol name
  std::span<const SelectionMode> modes;         // modes the command may run in
  CommandId id = CommandId::move;
  std::uint8_t toolbar_slot = kNoCommandSlot;  // 0..14
  std::uint8_t gizmo_slot = kNoCommandSlot;    // 0..7
  bool one_shot = true;                        // false: a tool applied through a tool interaction
  bool needs_selection = true;                 // see is_command_available
  bool listed_in_actions = true;               // false for hideSelectedFaces and unhideFaces
};

inline constexpr std::size_t kCommandRowCount = 80;

// The 80 rows in id order. Read-only; lookups hand out references into it.
std::span<const CommandDescriptor> command_table();

// The row of `id`, scanning the table in order; null for 33 and 81..255.
const CommandDescriptor* find_command(std::uint8_t id);
const CommandDescriptor* find_command(CommandId id);

bool command_accepts_mode(const CommandDescriptor& descriptor, SelectionMode mode);

// "action-" + identifier + "-title" / "-description"; the interface shows
// the message under that id when the bundle has it, else the row's text.
std::string format_action_title_key(const CommandDescriptor& descriptor);
std::string format_action_description_key(const CommandDescriptor& descriptor);

}  // namespace rulka
