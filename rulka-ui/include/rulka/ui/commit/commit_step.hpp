#pragma once
// The commit step: the one writer of the editor document. After the GUI
// pass the shell hands it the frame's requests (UiState::session.requests), and it
// applies them in order through the core's commands and commit, keeps the
// interface's mirrors in step (selection mode, pending previews, the status
// line) and turns every refusal into the status line: a command the core
// refuses with an error shows that error's text, unless the command has a
// message of its own (the bevel, cut through, CSG subtract and ruler
// statuses, the origin buttons).
//
//   const ui::FrameOutput out = ui::show_frame(ui, inputs);   // drawing only
//   ui::commit_requests(ui);                                  // then this
//
// Undo follows gestures: the edits of one drag of one control make one undo
// step (see requests.hpp); a gesture ends when its control is released or
// another request commits.
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// Applies and empties `ui.session.requests`, then ends the open gesture when its
// control is no longer the active one.
void commit_requests(UiState& ui);

}  // namespace rulka::ui
