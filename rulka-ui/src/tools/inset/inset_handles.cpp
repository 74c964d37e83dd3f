/*
 * Places the inset's handles on the screen and lets a drag on them change the amount. Placement
 * projects the outlines of the selected faces into interface points and stores the model units one
 * point stands for. The drawing step reads those handles, turns pointer travel along the grabbed
 * spoke into an amount and flags a pending change. The drag slot carries the spoke's direction and
 * the unsnapped amount from frame to frame, so the drag stays steady while the outlines move with
 * the amount.
 */
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/modeling/inset_preview.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/handle_placement.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {

ToolHandles place_inset_handles(const ToolOptions& tools, const Document& document, const HandleView& view) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const InsetAmount inset = clamp_inset_amount(tools.inset, document);
  // Written as a negated comparison so that a NaN amount is refused too; `amount <= 0` would let
  // it through.
  if (!(inset.amount > 0) || selection.mode != SelectionMode::face) return {};
  const std::optional<Uuid> primary = selection_primary_object_id(selection);
  if (!primary || !view.scene_drawn) return {};
  const ObjectIndex index = index_objects_by_id(model.objects);
  ToolHandles out;
  bool primary_seen = false;
  for (const SceneObject& object : model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    IdSet faces;
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) faces.insert(face.id);
    }
    // If several objects carry the primary id, only the first of them can supply the spokes.
    const bool is_primary = object.id == *primary && !primary_seen;
    if (is_primary) primary_seen = true;
    bool first_record = true;
    for (const InsetOutline& outline : inset_preview_outlines(object.mesh, faces, inset.amount, inset.as_region)) {
      const std::optional<std::vector<Vector3>> outer = to_world(outline.outer, object, index);
      const std::optional<std::vector<Vector3>> inner = to_world(outline.inner, object, index);
      // An outline that cannot be placed is skipped before `first_record` is cleared, so the next
      // placeable outline of the primary object supplies the spokes instead.
      if (!outer || !inner) continue;
      std::vector<Vector2> polygon;
      for (const Vector3& p : *inner) polygon.push_back(to_screen(p, view));
      if (is_primary && first_record) {
        for (std::size_t i = 0; i < std::min(outer->size(), polygon.size()); ++i) {
          out.segments.push_back(segment_points(to_screen((*outer)[i], view), polygon[i], view));
        }
      }
      first_record = false;
      auto& shown = out.outlines.emplace_back();
      for (const Vector2& p : polygon) shown.push_back(to_points(p, view));
    }
  }
  // Without a spoke there is nothing to grab, so the outlines of the other selected objects are
  // dropped as well.
  if (out.segments.empty()) return {};
  out.drag_scale = drag_scale_per_point(view);
  return out;
}

// A drag moves the amount along the grabbed spoke within the limit; Apply
// commits it.
HandleResult show_inset_handles(ToolOptions& tools, const HandleInputs& in) {
  HandleDragSlot& slot = tools.handle_drag(HandleDragTool::inset);
  if (in.document.selection.mode != SelectionMode::face || !in.gizmo_visible) {
    slot.live = false;
    return {};
  }
  // Measured on demand, when a drag starts or moves, rather than on each frame the handles are
  // drawn.
  const auto limit_now = [&] { return inset_limit(max_inset_amount(in.document, !tools.inset.per_face)); };
  const auto& handles = in.handles.segments;
  const HandleListResponse widgets = handle_list_widgets(
      "inset_gizmo_handle", handles, in.viewport, [&](std::size_t) { return tr(in.localizer, "inset-gizmo-help"); });
  if (widgets.started) {
    const auto& h = handles[widgets.started_index];
    const ImVec2 d = sub(ImVec2(h[2], h[3]), ImVec2(h[0], h[1]));
    // A spoke shorter than 0.001 points has no usable direction, so the press leaves the slot as
    // it was.
    if (dot(d, d) > 1e-6f) {
      const ImVec2 u = unit_or_raw(d);
      const float limit = limit_now();
      // The slot takes the stored amount as it stands and, separately, a copy clamped between 0
      // and the limit from which the travel is summed.
      slot = HandleDragSlot{
          true, tools.inset.amount, 0, {u.x, u.y}, std::min(limit, std::max(tools.inset.amount, 0.0f)), 0.0f, false};
    }
  }
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (widgets.dragged && slot.live && (delta.x != 0.0f || delta.y != 0.0f)) {
    const float limit = limit_now();
    // The dot product counts only movement along the spoke: a mouse move of (3, 4) on direction
    // (0.6, 0.8) is 5 points, which at a scale of 0.01 adds 0.05 units; a move across the spoke
    // adds nothing.
    const float travel = in.handles.drag_scale * (delta.x * slot.direction[0] + delta.y * slot.direction[1]);
    // The sum is kept unsnapped, so moves smaller than a grid step add up over several frames
    // instead of being lost to rounding. The outer `min` on the next line holds the limit whatever
    // the snap returns.
    slot.accumulated = std::min(std::max(slot.accumulated + travel, 0.0f), limit);
    tools.inset.amount = std::min(limit, snap_to_step(slot.accumulated, grid_step(tools.grid_subdivisions)));
    tools.pending_change(PendingTool::inset) = true;
  }
  if (widgets.stopped) slot.live = false;
  const bool hot = widgets.hovered.has_value() || slot.live;
  const ImU32 color = hot ? kHandleHot : kHandleAccent;
  const float stroke = hot ? 2.5f : 2.0f;
  for (const auto& outline : in.handles.outlines) {
    if (outline.size() < 3) continue;
    std::vector<ImVec2> points;
    for (const auto& p : outline) points.emplace_back(p[0], p[1]);
    in.painter.AddPolyline(points.data(), static_cast<int>(points.size()), color, ImDrawFlags_Closed, stroke);
  }
  for (const auto& h : handles) {
    const ImVec2 a(h[0], h[1]);
    const ImVec2 b(h[2], h[3]);
    if (!in.viewport.contains(a) || !in.viewport.contains(b)) continue;
    in.painter.AddLine(a, b, color, stroke);
    const float half = hot ? 8.5f : 7.0f;
    in.painter.AddRectFilled(sub(b, ImVec2(half, half)), add(b, ImVec2(half, half)), color, 2.0f);
  }
  // The release frame counts as captured too, although the slot is no longer live by then.
  return {widgets.hovered.has_value() || widgets.dragged || widgets.stopped, std::nullopt};
}

void restore_inset_drag(ToolOptions& tools, const HandleDragSlot& slot) { tools.inset.amount = slot.start_amount; }

}  // namespace rulka::ui
