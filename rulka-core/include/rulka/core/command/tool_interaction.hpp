#pragma once
// Activating a modal tool, and the tool interaction: a gesture a tool opens
// (edit/gesture.hpp), whose steps are one undo step, kept when it ends and
// taken back when it is cancelled.
//
//   begin_tool_interaction(document, CommandId::move);
//   const GestureSerial steps = document.tool_interaction->gesture;
//   commit_edit(document, edit, gesture_step_key(document, steps));   // each step
//   end_tool_interaction(document);   or   cancel_tool_interaction(document);
//
// Only its own steps stay inside it. Anything else that ends the gesture (a
// commit under another key, a command, undo or redo) closes the interaction
// first, keeping its result, so a cancel never throws away a command the
// user ran meanwhile.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/gesture.hpp"

namespace rulka {

// Makes a modal tool that is available for the current selection the
// active tool and closes the undo step; false (nothing changed) for a
// one-shot command, an id without a row, or an unavailable tool.
bool activate_tool(Document& document, CommandId id);

// Opens an interaction for the tool when none is open and activate_tool
// would accept it: makes it the active tool and begins its gesture. No
// history entry, no revision change.
bool begin_tool_interaction(Document& document, CommandId id);

// Closes the open interaction, ending its gesture: its steps stay one undo
// step (none when they changed nothing) and the next edit starts an entry of
// its own. False, and the key untouched, when none was open.
bool end_tool_interaction(Document& document);

// Empties the staged transform overrides in any case. When an interaction
// is open, closes it and cancels its gesture: the model, the selection and
// both stacks are as the interaction found them, the stored key is cleared
// and the revision rises (never back to an old value). The active material
// stays when the model still has it; otherwise it goes back to the one
// active when the interaction opened (or to the first material, should that
// one be gone too).
bool cancel_tool_interaction(Document& document);

// Replaces the animation library under the timeline's key, so successive
// timeline edits merge into one undo step.
[[nodiscard]] EditOutcome commit_edit_coalesced(Document& document, AnimationLibrary library);

}  // namespace rulka
