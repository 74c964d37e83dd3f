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
// another request commits. The step itself is the core's
// (rulka/core/edit/gesture.hpp), which also drops it when the gesture ends
// where it began.
//
// The shell's own work goes the same way: the picks it makes over the
// viewport after the GUI pass and what it imports are requests too, which it
// commits at once where it needs to know how they went:
//
//   ui.session.requests.push(request::ImportSvgShapes{...});
//   if (ui::commit_requests(ui).refused != 0) show_error_dialog(...);
#include <cstddef>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// What one commit step did.
struct CommitReport {
  bool document_changed = false;  // the revision rose
  std::size_t refused = 0;        // requests the core refused (each also said why)
};

// Applies and empties `ui.session.requests`, then ends the open gesture when its
// control is no longer the active one.
CommitReport commit_requests(UiState& ui);

}  // namespace rulka::ui
