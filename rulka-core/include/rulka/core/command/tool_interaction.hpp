#pragma once
// Activating a modal tool, and the tool interaction: a stretch of live
// editing (a gizmo drag) that keeps what it did when it ends and puts the
// document back as it was when it is cancelled.
//
// While an interaction is open, only its own steps (commits under the key of
// its first keyed commit) stay inside it. Any other commit, undo or redo
// first closes it, keeping its result, so a cancel never throws away a
// command the user ran meanwhile.
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Makes a modal tool that is available for the current selection the
// active tool and clears the stored key; false (nothing changed) for a
// one-shot command, an id without a row, or an unavailable tool.
bool activate_tool(Document& document, CommandId id);

// Opens an interaction for the tool when none is open and activate_tool
// would accept it: snapshots the model, selection, both stacks, revision and
// active material. No history entry, no revision change.
bool begin_tool_interaction(Document& document, CommandId id);

// Closes the open interaction, keeping its result, and clears the stored
// key so the next edit starts an undo entry of its own. False, and the key
// untouched, when none was open.
bool end_tool_interaction(Document& document);

// Empties the staged transform overrides in any case. When an interaction
// is open, closes it and puts back its model, selection and both stacks,
// clears the stored key and raises the revision (never back to an old
// value). The active material stays when the restored model still has it;
// otherwise it goes back to the one active when the interaction opened (or
// to the first material, should that one be gone too).
bool cancel_tool_interaction(Document& document);

// Replaces the animation library under the timeline's key, so successive
// timeline edits merge into one undo step.
[[nodiscard]] EditOutcome commit_edit_coalesced(Document& document, AnimationLibrary library);

}  // namespace rulka
