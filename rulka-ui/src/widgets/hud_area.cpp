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
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * alpha);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look.fill);
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin, look.margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (!area.size) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin(area.id.c_str(), nullptr, flags);
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
  const ImVec2 placed = ImGui::GetWindowPos();
  const ImVec2 kept = constrained_top_left(placed, ImVec2(0.0f, 0.0f), ImGui::GetWindowSize(), area.constraint);
  if (kept.x != placed.x || kept.y != placed.y) ImGui::SetWindowPos(kept);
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

ScreenRect end_hud_area() {
  ImGui::EndDisabled();
  ImGui::PopClipRect();
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::PopStyleVar();  // the area's opacity
  return ScreenRect{min, ImVec2(min.x + size.x, min.y + size.y)};
}

HudLayout hud_layout(const ScreenRect& viewport, const HudLayoutInputs& inputs) {
  const ImVec2 lo = viewport.min;
  const ImVec2 hi = viewport.max;
  const auto rect = [](float x, float y, float w, float h) { return ScreenRect{ImVec2(x, y), ImVec2(x + w, y + h)}; };
  HudLayout layout;
  const float controls = inputs.studio ? 530.0f : 365.0f;
  layout.viewport_controls = rect(hi.x - 12.0f - controls, lo.y + 12.0f, controls, 48.0f);
  const float camera = inputs.scene_cameras >= 2 ? 70.0f : 40.0f;
  layout.scene_camera_control = rect(hi.x - 188.0f - camera, lo.y + 70.0f, camera, 40.0f);
  layout.orientation_controls = rect(hi.x - 180.0f, lo.y + 70.0f, 168.0f, 116.0f);
  layout.history_controls = rect(hi.x - 150.0f, lo.y + 198.0f, 138.0f, 48.0f);
  if (inputs.scene_node) {
    const float left = std::max(hi.x - 312.0f, lo.x);
    const float top = lo.y + 258.0f;
    const float bottom = hi.y - (inputs.timeline_open ? 176.0f : 124.0f);
    if (top < bottom) layout.scene_node_hud = rect(left, top, std::min(hi.x - lo.x, 300.0f), bottom - top);
  }
  return layout;
}

float viewport_info_width(float status_width, float summary_width, std::span<const float, 4> chip_widths,
                          const ScreenRect& viewport) {
  float chips = 27.0f;
  for (const float chip : chip_widths) chips += chip + 19.0f;
  const float texts = std::ceil(status_width) + 8.0f + std::ceil(summary_width) + 2.0f;
  const float needed = std::max(std::max(texts, std::ceil(chips)) + 20.0f, 300.0f);
  const float room = std::max(300.0f, viewport.max.x - 180.0f - (viewport.min.x + 12.0f) - 12.0f);
  return std::min(needed, room);
}

float viewport_info_top(const ScreenRect& viewport, float width, bool studio) {
  HudLayoutInputs inputs;
  inputs.studio = studio;
  const ScreenRect bar = hud_layout(viewport, inputs).viewport_controls;
  const float right = viewport.min.x + 12.0f + width;
  return right + 8.0f <= bar.min.x ? viewport.min.y + 12.0f : bar.max.y + 10.0f;
}

ImVec2 tool_options_anchor(const ScreenRect& viewport, float k, float last_height) {
  const float slide = std::clamp(finite_or(k, 1.0f), 0.0f, 1.0f);
  return ImVec2(viewport.min.x + 14.0f, viewport.max.y - 120.0f + slide * std::max(finite_or(last_height, 0.0f), 0.0f));
}

}  // namespace rulka::ui
