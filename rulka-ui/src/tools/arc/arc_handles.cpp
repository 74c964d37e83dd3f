/*
 * Places, draws and drags the arc's height handle. place_arc_handle turns the selected quad into
 * screen points, an outline and one segment along the normal; show_arc_handle draws them and turns
 * a drag of the tip into tools.arc.amount. The two meet through ToolHandles, whose drag_scale
 * converts pointer travel into height. Between frames the drag lives in the tool's HandleDragSlot,
 * and restore_arc_drag puts back the height stored there when the drag began.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/arc/arc.hpp"
#include "tools/handle_placement.hpp"

namespace rulka::ui {

ToolHandles place_arc_handle(const ToolOptions& tools, const Document& document, const HandleView& view) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const float height = tools.arc.amount;
  // The tip's position is computed from the height, so a NaN or infinite height gives no handle.
  if (!std::isfinite(height) || selection.mode != SelectionMode::face || selection.face_ids.empty()) return {};
  const SceneObject* object = primary_object(model, selection);
  if (object == nullptr || !view.scene_drawn) return {};
  const Face* face = first_selected_face(object->mesh.faces, selection);
  if (face == nullptr || face->vertex_ids.size() != 4) return {};
  const std::optional<std::vector<Vector3>> corners =
      collect_vertex_positions(face->vertex_ids, index_vertex_positions(object->mesh.vertices));
  if (!corners) return {};
  const std::optional<Vector3> normal = outward_normal(*corners, object->mesh);
  if (!normal) return {};
  const ObjectIndex index = index_objects_by_id(model.objects);
  const std::optional<std::vector<Vector3>> world = to_world(*corners, *object, index);
  if (!world) return {};
  const std::optional<Vector3> origin = render::points_centroid(*world);
  const std::optional<Vector3> d = world_direction(*normal, *object, index);
  if (!origin || !d) return {};
  const float step = grid_step(tools.grid_subdivisions);
  ToolHandles out;
  auto& outline = out.outlines.emplace_back();
  for (std::size_t i = 0; i < 4; ++i) outline.push_back(to_points(to_screen((*world)[i], view), view));
  // The direction is scaled by at least one grid step, so a height of 0 still leaves a tip to
  // grab. With a step of 0.25, heights 0 and 0.1 both scale it by 0.25, and a height of 1 scales
  // it by 1.
  out.segments.push_back(segment_points(to_screen(*origin, view),
                                        to_screen(*origin + *d * std::max(step, std::max(height, 0.0f)), view), view));
  out.drag_scale = drag_scale_per_point(view);
  return out;
}

// The tip's drag sets the height, one grid step to 4; Apply commits it.
HandleResult show_arc_handle(ToolOptions& tools, const HandleInputs& in) {
  HandleDragSlot& slot = tools.handle_drag(HandleDragTool::arc);
  // Losing the handle ends a live drag, so it cannot carry on by itself when the handle comes
  // back.
  if (in.document.selection.mode != SelectionMode::face || !in.gizmo_visible || in.handles.segments.empty()) {
    slot.live = false;
    return {};
  }
  const auto& h = in.handles.segments.front();
  const ImVec2 base(h[0], h[1]);
  const ImVec2 tip(h[2], h[3]);
  const ImVec2 bt = sub(tip, base);
  // A tip on its base has no direction to drag along. The negated comparison also turns away a NaN
  // length.
  if (!in.viewport.contains(tip) || !(dot(bt, bt) > 1e-6f)) {
    slot.live = false;
    return {};
  }
  const HandleResponse response = square_handle_widget("arc_gizmo_tip", tip, kHandleHitRadius);
  attach_handle_help(tr(in.localizer, "arc-gizmo-help"));
  const std::optional<ImVec2> at = handle_pointer();
  // The widget is square, so its corners lie outside the hit radius; this test narrows hover and
  // drag start to the circle.
  const bool within = at && length(sub(*at, tip)) <= kHandleHitRadius;
  const float step = grid_step(tools.grid_subdivisions);
  if (response.drag_started && within) {
    const ImVec2 d = unit_or_raw(bt);
    // The current height goes in twice: once as the value to restore, once as the running total
    // that the drag adds to. The screen direction is fixed here for the whole drag.
    slot = HandleDragSlot{true, tools.arc.amount, 0, {d.x, d.y}, tools.arc.amount, 0.0f, false};
  }
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (response.dragged && slot.live && (delta.x != 0.0f || delta.y != 0.0f)) {
    // A dot product, so movement across the handle adds nothing. With direction (0, -1), a delta
    // of (3, -10) is 10 points of travel, and a drag_scale of 0.01 makes that 0.1 of height.
    const float travel = in.handles.drag_scale * (delta.x * slot.direction[0] + delta.y * slot.direction[1]);
    // The unsnapped total is kept apart from the snapped height, so movements smaller than a grid
    // step add up over frames instead of being lost.
    slot.accumulated = std::max(slot.accumulated + travel, step);
    tools.arc.amount = std::min(std::max(snap_to_step(slot.accumulated, step), step), 4.0f);
    tools.pending_change(PendingTool::arc) = true;
  }
  if (response.drag_stopped) slot.live = false;
  const bool hot = slot.live || (response.hovered && within);
  const ImU32 color = hot ? kHandleHot : kHandleAccent;
  if (in.handles.outlines.size() == 1 && in.handles.outlines.front().size() >= 3) {
    std::vector<ImVec2> outline;
    for (const auto& p : in.handles.outlines.front()) outline.emplace_back(p[0], p[1]);
    in.painter.AddPolyline(outline.data(), static_cast<int>(outline.size()), faded(color, 0.72f), ImDrawFlags_Closed,
                           1.5f);
  }
  in.painter.AddLine(base, tip, color, hot ? 3.0f : 2.0f);
  const float k = hot ? 18.0f : 15.0f;
  const ImVec2 diamond[4] = {{tip.x, tip.y - k}, {tip.x + k, tip.y}, {tip.x, tip.y + k}, {tip.x - k, tip.y}};
  in.painter.AddConvexPolyFilled(diamond, 4, color);
  in.painter.AddPolyline(diamond, 4, color, ImDrawFlags_Closed, 1.0f);
  // The release frame still reports true, although live has been cleared by then.
  return {hot || response.dragged || response.drag_stopped, std::nullopt};
}

void restore_arc_drag(ToolOptions& tools, const HandleDragSlot& slot) { tools.arc.amount = slot.start_amount; }

}  // namespace rulka::ui
