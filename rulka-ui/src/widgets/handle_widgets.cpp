/*
 * Lays draggable handles over a drawn view with invisible buttons, and holds the geometry they
 * need. handle_list_widgets first asks nearest_handle which tip the pointer is on, then puts a
 * square button on each tip inside the viewport and merges their drag states into one response.
 * The last two of a handle's four numbers are its tip on screen.
 */
#include "rulka/ui/widgets/handle_widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/ui/base/help_targets.hpp"

namespace rulka::ui {

HandleResponse handle_widget(const char* id, ImVec2 min, ImVec2 max) {
  ImGui::SetCursorScreenPos(min);
  // InvisibleButton needs a size above zero, so a flat or inverted rectangle still gets one pixel
  // each way.
  ImGui::InvisibleButton(id, ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)));
  HandleResponse response;
  response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  response.drag_started = ImGui::IsItemActivated();
  response.dragged = ImGui::IsItemActive();
  response.drag_stopped = ImGui::IsItemDeactivated();
  return response;
}

HandleResponse square_handle_widget(const char* id, ImVec2 center, float half) {
  return handle_widget(id, ImVec2(center.x - half, center.y - half), ImVec2(center.x + half, center.y + half));
}

void attach_handle_help(const std::string& text) { (void)attach_hover_help(last_item_response(false), text); }

std::optional<ImVec2> handle_pointer() {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return p;
}

// Only the alpha byte changes: alpha 200 with k 0.5 gives 100, and a large k stops at 255. k must
// not be negative, as only the upper end is limited.
ImU32 faded(ImU32 color, float k) {
  const auto a = static_cast<float>((color >> IM_COL32_A_SHIFT) & 0xFF);
  const auto alpha = static_cast<unsigned>(std::min(255.0f, std::round(a * k)));
  return (color & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

// direction must have length 1. A length_ of 10 then puts the base 10 behind the tip and its
// corners 4.2 to each side.
void paint_arrowhead(ImDrawList& painter, ImVec2 tip, ImVec2 direction, float length_, ImU32 color) {
  const ImVec2 base = sub(tip, scale(direction, length_));
  const ImVec2 n = scale(ImVec2(-direction.y, direction.x), length_ * 0.42f);
  painter.AddTriangleFilled(tip, add(base, n), sub(base, n), color);
}

float distance_to_segment(ImVec2 point, ImVec2 a, ImVec2 b) {
  const ImVec2 ab = sub(b, a);
  const float squared = dot(ab, ab);
  // Ends at most 0.001 apart count as one point, which keeps the division below away from zero.
  if (squared <= 1e-6f) return length(sub(point, a));
  const float t = std::clamp(dot(sub(point, a), ab) / squared, 0.0f, 1.0f);
  return length(sub(point, add(a, scale(ab, t))));
}

bool point_near_segment(ImVec2 a, ImVec2 b, float radius, ImVec2 point) {
  const float to_segment = distance_to_segment(point, a, b);
  const float to_tip = length(sub(point, b));
  // A NaN distance gives way to the other one.
  float nearest = std::numeric_limits<float>::quiet_NaN();
  if (!std::isnan(to_segment)) nearest = to_segment;
  if (!std::isnan(to_tip) && (std::isnan(nearest) || to_tip < nearest)) nearest = to_tip;
  // With both distances NaN this comparison is false, so nothing is hit.
  return nearest <= radius;
}

std::optional<std::size_t> nearest_handle(const std::vector<std::array<float, 4>>& handles, const HudRect& viewport,
                                          ImVec2 at, float radius) {
  std::optional<std::size_t> nearest;
  float best = radius;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const ImVec2 tip(handles[i][2], handles[i][3]);
    if (!viewport.contains(tip)) continue;
    const float distance = length(sub(at, tip));
    // A tip exactly at the radius still counts, and of two equally near tips the earlier one
    // stays.
    if (distance <= radius && (!nearest || distance < best)) {
      nearest = i;
      best = distance;
    }
  }
  return nearest;
}

HandleListResponse handle_list_widgets(const char* scope, const std::vector<std::array<float, 4>>& handles,
                                       const HudRect& viewport, const std::function<std::string(std::size_t)>& help) {
  HandleListResponse out;
  if (const std::optional<ImVec2> at = handle_pointer()) {
    out.hovered = nearest_handle(handles, viewport, *at, kHandleHitRadius);
  }
  ImGui::PushID(scope);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const ImVec2 tip(handles[i][2], handles[i][3]);
    if (!viewport.contains(tip)) continue;
    ImGui::PushID(static_cast<int>(i));
    const HandleResponse response = square_handle_widget("##handle", tip, kHandleHitRadius);
    attach_handle_help(help(i));
    ImGui::PopID();
    // The square's corners reach about 1.4 times the hit radius and squares can overlap, so a
    // press starts a drag only on the handle found nearest.
    if (response.drag_started && out.hovered == i) {
      out.started = true;
      out.started_index = i;
    }
    out.dragged |= response.dragged;
    out.stopped |= response.drag_stopped;
  }
  ImGui::PopID();
  return out;
}

}  // namespace rulka::ui
