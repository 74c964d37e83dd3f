/*
 * Places the lathe's profile points on the screen, offers them for dragging and stores clicked or
 * moved points. A drag leaves here as a point index and a pointer position, and the profile
 * changes only when `lathe_click` receives the picked point.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "rulka/localization/localizer.hpp"
#include "tools/handle_placement.hpp"
#include "tools/lathe/lathe.hpp"

namespace rulka::ui {

ToolHandles place_lathe_points(const ToolOptions& tools, const Document&, const HandleView& view) {
  ToolHandles out;
  for (const Vector2& p : tools.lathe.points) out.points.push_back(to_points(to_screen({p.x, p.y, 0.0f}, view), view));
  return out;
}

void lathe_click(ToolOptions& tools, const Document& document, const request::ToolPoint& point) {
  if (document.active_tool != CommandId::lathe) return;
  const Vector2 profile{point.point.x, point.point.y};
  if (!point.move) {
    tools.lathe.points.push_back(profile);
  } else if (point.index < tools.lathe.points.size()) {
    tools.lathe.points[point.index] = profile;
  }
}

HandleResult show_lathe_points(ToolOptions&, const HandleInputs& in) {
  HandleResult result;
  if (in.document.selection.mode != SelectionMode::object) return result;
  constexpr float kLatheRadius = 14.0f;
  const auto& points = in.handles.points;
  const std::optional<ImVec2> at = handle_pointer();
  std::optional<std::size_t> nearest;
  float best = kLatheRadius;
  // Without a pointer position the search is skipped and no point is nearest.
  for (std::size_t i = 0; i < points.size() && at; ++i) {
    const ImVec2 p(points[i][0], points[i][1]);
    if (!in.viewport.contains(p)) continue;
    const float distance = length(sub(*at, p));
    // The `!nearest` test lets in a point exactly 14 points away, which the strict comparison with
    // `best` would refuse. At equal distances the earlier point stays.
    if (distance <= kLatheRadius && (!nearest || distance < best)) {
      nearest = i;
      best = distance;
    }
  }
  ImGui::PushID("lathe_point");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ImVec2 p(points[i][0], points[i][1]);
    if (!in.viewport.contains(p)) continue;
    ImGui::PushID(static_cast<int>(i));
    // Only the nearest point and a point already held get a widget, so
    // overlapping points never compete for the press.
    const bool held = ImGui::GetActiveID() == ImGui::GetID("##point");
    if (nearest == i || held) {
      const HandleResponse response = square_handle_widget("##point", p, kLatheRadius);
      attach_handle_help(tr(in.localizer, "lathe-point-help"));
      result.captured |= response.hovered || response.dragged;
      if (response.dragged && at && in.viewport.contains(*at)) result.point_drag = PointDrag{i, *at};
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  return result;
}

}  // namespace rulka::ui
