/*
 * Places the floating panels over the viewport and opens and closes their windows. hud_layout
 * works from the top right corner downwards, each area starting below the last one that fitted,
 * and viewport_info_place then looks for a free spot on the left beside those areas.
 * begin_hud_area and end_hud_area must be paired: the first leaves the window, a clip rectangle, a
 * disabled scope and the opacity open, and the second closes them and returns the rectangle the
 * window took.
 */
#include "rulka/ui/widgets/hud_area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/ui/base/repaint.hpp"

namespace rulka::ui {

namespace {

constexpr ImU32 kHudFill = IM_COL32(41, 46, 51, 199);
constexpr ImU32 kHudStroke = IM_COL32(255, 255, 255, 31);  // white at alpha 31

}  // namespace

// Fields are fill, stroke, corner rounding, inner margin and whether a shadow is drawn.
HudFrameLook hud_frame_look(HudFrameStyle style) {
  switch (style) {
    case HudFrameStyle::standard: return {kHudFill, kHudStroke, 6.0f, 10.0f, false};
    case HudFrameStyle::camera_control: return {kHudFill, kHudStroke, 0.0f, 10.0f, false};
    case HudFrameStyle::help_overlay:
      // The stroke is the accent at half opacity.
      return {IM_COL32(35, 37, 41, 245), IM_COL32(255, 214, 51, 128), 14.0f, 10.0f, true};
    case HudFrameStyle::tool_options: return {IM_COL32(28, 31, 36, 245), kHudStroke, 10.0f, 8.0f, false};
    case HudFrameStyle::bare: return {0, 0, 0.0f, 0.0f, false};
  }
  return {};
}

// The pivot is the fraction of the size that lies before position: 100 with pivot 1 and width 40
// starts at 60. If the constraint runs from 0 to 30, the far edge first pulls that to -10 and the
// near edge then brings it back to 0.
ImVec2 constrained_top_left(ImVec2 position, ImVec2 pivot, ImVec2 size, const ScreenRect& constraint) {
  float x = position.x - pivot.x * size.x;
  float y = position.y - pivot.y * size.y;
  // The far edge first, so an area larger than the constraint keeps its
  // top-left corner in view.
  x = std::max(std::min(x, constraint.max.x - size.x), constraint.min.x);
  y = std::max(std::min(y, constraint.max.y - size.y), constraint.min.y);
  return ImVec2(x, y);
}

void begin_hud_area(const HudArea& area, HudFrameStyle style, float opacity, bool enabled) {
  const HudFrameLook look = hud_frame_look(style);
  // The toolkit applies the pivot with this frame's size; the area is then
  // moved back inside its constraint.
  ImGui::SetNextWindowPos(area.position, ImGuiCond_Always, area.pivot);
  if (area.size) ImGui::SetNextWindowSize(*area.size);
  const float alpha = std::clamp(finite_or(opacity, 1.0f), 0.0f, 1.0f);
  // Multiplied into the current alpha, so an area inside a faded surrounding fades with it. This
  // push stays until end_hud_area.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * alpha);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look.fill);
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin, look.margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // ImGui's default minimum window size would stretch small areas.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  // Without a given size the window fits itself to its content.
  if (!area.size) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin(area.id.c_str(), nullptr, flags);
  // Begin has already read these four and the two colours, so they are dropped here and do not
  // leak into the widgets inside. The opacity pushed before them remains.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
  const ImVec2 placed = ImGui::GetWindowPos();
  const ImVec2 kept = constrained_top_left(placed, ImVec2(0.0f, 0.0f), ImGui::GetWindowSize(), area.constraint);
  if (kept.x != placed.x || kept.y != placed.y) ImGui::SetWindowPos(kept);
  // Seven layers grow by 2 each, from 2 to 14, and sit 5 lower than the window. Where they overlap
  // their faint alpha adds up, so the shadow is darkest near the window and thins outwards. The
  // background list lies behind all windows, and GetColorU32 applies the area's opacity.
  if (look.shadow) {
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    const ImU32 layer = ImGui::GetColorU32(IM_COL32(0, 0, 0, 14));
    for (int i = 0; i < 7; ++i) {
      const float grow = 14.0f * static_cast<float>(i + 1) / 7.0f;
      background.AddRectFilled(ImVec2(min.x - grow, min.y + 5.0f - grow), ImVec2(max.x + grow, max.y + 5.0f + grow),
                               layer, look.rounding + grow);
    }
  }
  ImGui::PushClipRect(area.constraint.min, area.constraint.max, true);
  ImGui::BeginDisabled(!enabled);
}

// Closes in the reverse order of begin_hud_area. Position and size are read before End, while the
// window is still the current one.
ScreenRect end_hud_area() {
  ImGui::EndDisabled();
  ImGui::PopClipRect();
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::PopStyleVar();  // the area's opacity
  return ScreenRect{min, ImVec2(min.x + size.x, min.y + size.y)};
}

namespace {

constexpr float kEdge = 12.0f;  // from the viewport's edges

// The controls bar on one line, and on two: the projection, shading and
// textures buttons on the first, the renderer's on the second.
constexpr float kBarWidth = 365.0f;
constexpr float kStudioBarWidth = 530.0f;
constexpr float kWrappedBarWidth = 262.0f;
constexpr float kBarHeight = 48.0f;
constexpr float kWrappedBarHeight = 90.0f;

ScreenRect rect_of(float x, float y, float w, float h) { return ScreenRect{ImVec2(x, y), ImVec2(x + w, y + h)}; }

}  // namespace

// An area that does not fit is left empty, and the later ones move up. In a viewport 800 wide from
// 0, room is 776, the plain bar spans 423 to 788 and 12 to 60 downwards, and the column below it
// starts at 70.
HudLayout hud_layout(const ScreenRect& viewport, const HudLayoutInputs& inputs) {
  const ImVec2 lo = viewport.min;
  const ImVec2 hi = viewport.max;
  const float room = hi.x - lo.x - 2.0f * kEdge;
  HudLayout layout;
  // In the order the header gives.
  const float bar = inputs.studio ? kStudioBarWidth : kBarWidth;
  if (bar <= room) {
    layout.viewport_controls = rect_of(hi.x - kEdge - bar, lo.y + kEdge, bar, kBarHeight);
  } else if (kWrappedBarWidth <= room) {
    layout.viewport_controls =
        rect_of(hi.x - kEdge - kWrappedBarWidth, lo.y + kEdge, kWrappedBarWidth, kWrappedBarHeight);
    layout.controls_wrapped = true;
  }
  const float column_top = (layout.viewport_controls ? layout.viewport_controls->max.y : lo.y) + 10.0f;
  // Follows the lowest area placed so far; without a bar it starts at the viewport's top.
  float column_bottom = layout.viewport_controls ? layout.viewport_controls->max.y : lo.y;
  if (168.0f <= room) {
    layout.orientation_controls = rect_of(hi.x - 180.0f, column_top, 168.0f, 116.0f);
    column_bottom = layout.orientation_controls->max.y;
  }
  if (inputs.history_width <= room) {
    const float top = layout.orientation_controls ? column_bottom + 12.0f : column_top;
    layout.history_controls = rect_of(hi.x - kEdge - inputs.history_width, top, inputs.history_width, 48.0f);
    column_bottom = layout.history_controls->max.y;
  }
  // Two or more cameras need the wider control.
  const float camera = inputs.scene_cameras >= 2 ? 70.0f : 40.0f;
  // Preferred place: left of the orientation controls with a gap of 8, which leaves column_bottom
  // as it is. Otherwise it goes below the column and lengthens it.
  if (layout.orientation_controls && hi.x - 188.0f - camera >= lo.x + kEdge) {
    layout.scene_camera_control = rect_of(hi.x - 188.0f - camera, column_top, camera, 40.0f);
  } else if (camera <= room) {
    layout.scene_camera_control = rect_of(hi.x - kEdge - camera, column_bottom + 12.0f, camera, 40.0f);
    column_bottom = layout.scene_camera_control->max.y;
  }
  layout.rows_ceiling = column_bottom + 12.0f;
  if (inputs.scene_node) {
    // Normally 300 wide and 12 from the right edge; in a narrower viewport it starts at the left
    // edge and takes the width there is.
    const float left = std::max(hi.x - 312.0f, lo.x);
    const float top = column_bottom + 12.0f;
    const float bottom = inputs.rows_top.value_or(hi.y - 100.0f) - 24.0f;
    // Dropped when the rows leave no height between the column and their top.
    if (top < bottom) layout.scene_node_hud = rect_of(left, top, std::min(hi.x - lo.x, 300.0f), bottom - top);
  }
  return layout;
}

// Tries three tops in turn along the fixed left edge: level with the bar, below the bar, and below
// the right-hand column. The first that fits wins, and nothing is returned if none does.
std::optional<ImVec2> viewport_info_place(const ScreenRect& viewport, const HudLayout& layout, ImVec2 size, float floor,
                                          std::span<const ScreenRect> beside) {
  constexpr float kApart = 8.0f;
  const float left = viewport.min.x + kEdge;
  const float right = left + size.x;
  if (right > viewport.max.x - kEdge) return std::nullopt;
  // The column's left edge, and the lowest of its areas.
  float column_left = viewport.max.x;
  float column_bottom = viewport.min.y;
  for (const auto& area : {layout.orientation_controls, layout.history_controls, layout.scene_camera_control}) {
    if (!area) continue;
    column_left = std::min(column_left, area->min.x);
    column_bottom = std::max(column_bottom, area->max.y);
  }
  // A missing bar gets limits that never stand in the way: the viewport's right edge and its top.
  const float bar_left = layout.viewport_controls ? layout.viewport_controls->min.x : viewport.max.x;
  const float bar_bottom = layout.viewport_controls ? layout.viewport_controls->max.y : viewport.min.y;
  const auto fits = [&](float top) {
    if (top + size.y > floor - 12.0f || top + size.y > viewport.max.y) return false;
    for (const ScreenRect& area : beside) {
      // A gap of 8 on one side is enough for two rectangles to be apart.
      const bool apart = right + kApart <= area.min.x || area.max.x + kApart <= left ||
                         top + size.y + kApart <= area.min.y || area.max.y + kApart <= top;
      if (!apart) return false;
    }
    return true;
  };
  const float top = viewport.min.y + kEdge;
  if (right + kApart <= std::min(bar_left, column_left) && fits(top)) return ImVec2(left, top);
  if (right + kApart <= column_left && fits(std::max(top, bar_bottom + 10.0f))) {
    return ImVec2(left, std::max(top, bar_bottom + 10.0f));
  }
  if (fits(column_bottom + 10.0f)) return ImVec2(left, column_bottom + 10.0f);
  return std::nullopt;
}

// The wider of the text line and the chip row decides. Four chips of 40 need 27 + 4 * 59 = 263,
// plus 20 gives 283, which is raised to 300.
float viewport_info_width(float status_width, float summary_width, std::span<const float, 4> chip_widths,
                          const ScreenRect& viewport) {
  float chips = 27.0f;
  for (const float chip : chip_widths) chips += chip + 19.0f;
  const float texts = std::ceil(status_width) + 8.0f + std::ceil(summary_width) + 2.0f;
  const float needed = std::max(std::max(texts, std::ceil(chips)) + 20.0f, 300.0f);
  // Ends 12 short of the orientation controls, which start 180 from the right edge. The floor of
  // 300 holds even when the viewport has less room.
  const float room = std::max(300.0f, viewport.max.x - 180.0f - (viewport.min.x + 12.0f) - 12.0f);
  return std::min(needed, room);
}

// k slides the anchor down by a share of last_height: with rows_top 600 and height 100, k 0 gives
// 580, 0.5 gives 630 and 1 gives 680.
ImVec2 tool_options_anchor(const ScreenRect& viewport, float k, float last_height, float rows_top) {
  const float slide = std::clamp(finite_or(k, 1.0f), 0.0f, 1.0f);
  return ImVec2(viewport.min.x + 14.0f, rows_top - 20.0f + slide * std::max(finite_or(last_height, 0.0f), 0.0f));
}

}  // namespace rulka::ui
