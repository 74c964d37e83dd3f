/*
 * Derives per-frame layout values from UI state: which sidebar page shows at what width, and the
 * viewport rectangle left beside it, snapped to whole pixels.
 */
#include "rulka/ui/state/frame_records.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

// With 2 pixels per point, 10.3 becomes round(20.6) / 2 = 10.5.
float snap(float value, float ppp) { return std::round(value * ppp) / ppp; }

}  // namespace

SidebarTarget pick_sidebar_page(const UiState& ui) {
  const auto mode = ui.document().selection.mode;
  // The order is the priority: an open library hides the UV tools, and both hide the scene panel,
  // whatever the selection mode.
  if (ui.library.library_open) return {SidebarPage::library, 300.0f};
  if (ui.view.uv_tools_open) return {SidebarPage::uv_tools, 300.0f};
  if (ui.view.scene_panel_open) return {SidebarPage::scene, 300.0f};
  if (mode == SelectionMode::paint) {
    if (ui.view.paint_panel_shown) return {SidebarPage::paint, 300.0f};
    // Paint mode with its panel hidden takes no sidebar width.
    return {std::nullopt, 0.0f};
  }
  if (mode == SelectionMode::scene) return {SidebarPage::scene, 300.0f};
  switch (ui.view.preferences.action_layout) {
    case ActionLayout::names: return {SidebarPage::actions_names, 176.0f};
    case ActionLayout::icons: return {SidebarPage::actions_icons, 66.0f};
    case ActionLayout::full: break;
  }
  return {SidebarPage::actions_full, 300.0f};
}

std::array<float, 4> viewport_rectangle(ImVec2 min, ImVec2 max, float sidebar_width, float pixels_per_point) {
  // A NaN, infinite, zero or negative scale falls back to 1e-4, so snap never divides by zero.
  const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 1e-4f ? pixels_per_point : 1e-4f;
  const float left = min.x;
  const float top = min.y + kViewportTopInset;
  // A sidebar wider than the window gives zero width, not a negative one.
  const float right = std::max(left, max.x - sidebar_width);
  const float bottom = std::max(top, max.y);
  return {snap(left, ppp), snap(top, ppp), snap(right, ppp), snap(bottom, ppp)};
}

}  // namespace rulka::ui
