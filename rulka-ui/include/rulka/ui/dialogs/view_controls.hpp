#pragma once
// The view control bar over the viewport (projection, shading, textures,
// studio renderer switches, gizmo) and the chip row of the info box. The bar
// writes UiState and the render-settings working copy, which the overlays
// commit in the same frame.
namespace rulka::ui {

struct UiState;

void show_view_controls(UiState& ui);
void show_viewport_info_chips(UiState& ui);

}  // namespace rulka::ui
