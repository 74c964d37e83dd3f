#pragma once
// The central panel: the viewport image, the pointer work over it and the
// overlays drawn on it: the image, the viewport keyboard flag, the pointer
// report in the FrameOutput, the hosts of the history row and the info box,
// and the commit of the render-settings working copy.
#include <array>

#include "rulka/core/document/render_settings.hpp"
#include "rulka/ui/shell/frame.hpp"

namespace rulka::ui {

struct UiState;

// `settings_at_refresh`: the working copy as the frame refreshed it. Only a
// difference from it (a control changed the copy this frame) is committed,
// so an undo made this frame is not committed back.
FrameOutput show_viewport_overlays(UiState& ui, const std::array<float, 4>& viewport, const FrameInputs& inputs,
                                   bool sidebar_flag, const RenderSettingsWire& settings_at_refresh);

// Asks for the working copy as one render-settings edit when a control
// changed it this frame (true then); a slider's drag is one undo step.
bool commit_render_settings_copy(UiState& ui, const RenderSettingsWire& settings_at_refresh);

}  // namespace rulka::ui
