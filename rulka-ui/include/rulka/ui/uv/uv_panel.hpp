#pragma once
// The UV editor panel: the right sidebar's page for the UV maps of the
// selected object. It draws the canvas of the active map, the map list with
// add, duplicate, delete and rename, seams, unwrapping, projections, packing
// and the per-face UV commands. It never edits UV data itself: every button
// hands one UvAction to run_uv_action, which commits one undo step
// ("history-uv"). The panel's own control values live in UvPanelState.
#include <string_view>

#include "rulka/core/command/uv_actions.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Draws the whole panel into the current region. The enable rules and the
// map rows read a copy of the workspace taken at the start of the frame, so
// a button pressed halfway through shows its result on the next frame.
void show_uv_panel(UvPanelState &uv, const PanelContext &panel);

// The label's text size: 12 points, shrunk to fit `width`, at least 8.64.
float uv_button_text_size(float width, float text_width_at_12);

}  // namespace rulka::ui
