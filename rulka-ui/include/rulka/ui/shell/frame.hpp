#pragma once
// One frame of the whole interface. The shell's GUI pass calls `show_frame`
// once per redraw, between ImGui::NewFrame and ImGui::Render:
//
//   ui::FrameInputs inputs;
//   inputs.events = burst;                 // this frame's key and button presses
//   inputs.viewport_texture = texture;     // the viewport image of the last frame
//   ui::FrameOutput out = ui::show_frame(ui_state, inputs);
//   // then: picks, strokes, the tool's point in `out`, and the
//   // requests queued in `ui_state.shell`
//
// Everything the shell must do afterwards leaves the frame in the returned
// `FrameOutput` (the pointer work over the viewport and the renderer's
// options) or in the shell's request queue (`ShellRequests`).
#include "rulka/ui/state/frame_records.hpp"

namespace rulka::ui {

struct UiState;

// Lays out one frame of the interface (inside ImGui's frame).
FrameOutput show_frame(UiState& ui, const FrameInputs& inputs);

}  // namespace rulka::ui
