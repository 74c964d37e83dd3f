/*
 * Projects the knife's points onto the screen, draws them with the line or region between them,
 * and takes new or moved points into the list. A drag is not applied while drawing: it is reported
 * as a point index and a pointer position, and `knife_click` writes the point once it comes back
 * picked on the face. Screen points keep the order of the stored list, so an index means the same
 * point in both.
 */
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "rulka/localization/localizer.hpp"
#include "tools/handle_placement.hpp"
#include "tools/knife/knife.hpp"

namespace rulka::ui {

ToolHandles place_knife_points(const ToolOptions& tools, const Document& document, const HandleView& view) {
  if (!tools.knife_points) return {};
  const ProjectModel& model = document.model;
  const SceneObject* object = first_object_with_id(model, tools.knife_points->object_id);
  if (object == nullptr || !view.scene_drawn) return {};
  const std::optional<std::vector<Vector3>> world =
      to_world(tools.knife_points->points, *object, index_objects_by_id(model.objects));
  if (!world) return {};
  ToolHandles out;
  for (const Vector3& p : *world) out.points.push_back(to_points(to_screen(p, view), view));
  return out;
}

void knife_click(ToolOptions& tools, const Document& document, const request::ToolPoint& point) {
  std::optional<KnifePoints>& knife = tools.knife_points;
  if (point.move) {
    // A list begun on another face or object is not moved onto this one.
    if (!knife || knife->object_id != point.object_id || knife->face_id != point.face_id ||
        point.index >= knife->points.size())
      return;
    knife->points[point.index] = point.point;
    return;
  }
  // Moves were handled above whatever tool is active; only adding a point needs the Cut tool.
  if (document.active_tool != CommandId::cut) return;
  // One list belongs to one face: with three points on one face, a click on another leaves a list
  // holding just the new point.
  if (!knife || knife->object_id != point.object_id || knife->face_id != point.face_id) {
    knife = KnifePoints{point.object_id, point.face_id, {}};
  }
  knife->points.push_back(point.point);
}

HandleResult show_knife_points(ToolOptions&, const HandleInputs& in) {
  HandleResult result;
  if (in.document.selection.mode != SelectionMode::face || !in.gizmo_visible) return result;
  const auto& points = in.handles.points;
  const std::optional<ImVec2> at = handle_pointer();
  std::optional<std::size_t> hovered;
  ImGui::PushID("cut_point");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ImVec2 p(points[i][0], points[i][1]);
    if (!in.viewport.contains(p)) continue;
    ImGui::PushID(static_cast<int>(i));
    const HandleResponse response = square_handle_widget("##point", p, kHandleHitRadius);
    attach_handle_help(tr(in.localizer, "cut-point-help"));
    ImGui::PopID();
    // A dragged point counts as hovered, so it stays highlighted and captured when the pointer
    // runs ahead of it. Where points overlap, the later index wins.
    if (response.hovered || response.dragged) hovered = i;
    // Outside the viewport no drag is reported, so the point stays where it last was until the
    // pointer returns.
    if (response.dragged && at && in.viewport.contains(*at)) result.point_drag = PointDrag{i, *at};
  }
  ImGui::PopID();
  const auto point_at = [&](std::size_t i) { return ImVec2(points[i][0], points[i][1]); };
  if (points.size() == 2) {
    in.painter.AddLine(point_at(0), point_at(1), kHandleAccent, 2.0f);
  } else if (points.size() >= 3) {
    // Fills the region as a fan around point 0: five points give the triangles 0-1-2, 0-2-3 and
    // 0-3-4.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      in.painter.AddTriangleFilled(point_at(0), point_at(i), point_at(i + 1), IM_COL32(255, 214, 51, 41));
    }
    std::vector<ImVec2> outline;
    for (std::size_t i = 0; i < points.size(); ++i) outline.push_back(point_at(i));
    in.painter.AddPolyline(outline.data(), static_cast<int>(outline.size()), kHandleAccent, ImDrawFlags_Closed, 2.0f);
  }
  // The squares are drawn last so that they lie on top of the fill and the outline.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ImVec2 p = point_at(i);
    if (!in.viewport.contains(p)) continue;
    const bool hot = hovered == i;
    const float half = hot ? 5.0f : 3.5f;
    in.painter.AddRectFilled(sub(p, ImVec2(half, half)), add(p, ImVec2(half, half)), hot ? kHandleHot : kHandleAccent,
                             2.0f);
  }
  result.captured = hovered.has_value();
  return result;
}

std::string knife_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  // An absent list counts as 0 points.
  const std::size_t count = tools.knife_points ? tools.knife_points->points.size() : 0;
  return format_message(
      localizer, "viewport-status-cut",
      {{"count", static_cast<double>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()))}});
}

}  // namespace rulka::ui
