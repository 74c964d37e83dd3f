/*
 * Places the thickness arrow on a face and describes how it drags. The arrow points to the side
 * the solid grows, while the option it writes stays an unsigned thickness, with the side held in a
 * separate flag. Dragging is left to show_tip_arrow, and the commit to Apply.
 */
#include <algorithm>
#include <cmath>

#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/handle_placement.hpp"
#include "tools/solidify/solidify.hpp"
#include "tools/tip_arrow.hpp"

namespace rulka::ui {

ToolHandles place_solidify_handle(const ToolOptions& tools, const Document& document, const HandleView& view) {
  if (!view.scene_drawn) return {};
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const float step = grid_step(tools.grid_subdivisions);
  const float thickness = signed_solidify_thickness(tools.solidify);
  // Works on a copy because the selection may be swapped for a single face below; the document's
  // own selection must not change for the sake of drawing an arrow.
  SelectionState used = selection;
  if (used.mode == SelectionMode::object || used.face_ids.empty()) {
    const SceneObject* object = primary_object(model, selection);
    if (object == nullptr || object->mesh.faces.empty()) return {};
    used.mode = SelectionMode::face;
    used.face_ids = {object->mesh.faces.front().id};
  }
  const auto handle = active_face_normal_handle(model.objects, used, step);
  if (!handle) return {};
  const Vector3 u = unit_or_zero(handle->second - handle->first);
  const float drag = drag_scale_per_pixel(view);
  // The longest candidate wins, so the arrow can be grabbed even at a tiny thickness. With a drag
  // scale of 0.01, a step of 0.25 and a thickness of -0.4, the candidates are 0.56, 0.3125 and
  // 0.4: the arrow is 0.56 long and the sign turns it inward.
  const float length = std::max({56.0f * drag, 1.25f * step, std::max(std::abs(thickness), 0.001f)});
  const float sign = thickness < 0 ? -1.0f : 1.0f;
  const Vector3 tip = handle->first + u * (length * sign);
  return arrow_handles(handle->first, tip, view);
}

// The thickness stays at least a grid step while the arrow is dragged; Apply
// commits it.
HandleResult show_solidify_handle(ToolOptions& tools, const HandleInputs& in) {
  static constexpr TipArrow kArrow{.tool = CommandId::solidify,
                                   .slot = HandleDragTool::solidify,
                                   .pending = PendingTool::solidify,
                                   .widget_id = "solidify_gizmo",
                                   .help_id = "solidify-gizmo-help",
                                   .value = [](ToolOptions& t) -> float& { return t.solidify.thickness; },
                                   .grip = TipArrow::Grip::segment_or_tip,
                                   .at_least_a_step = true};
  const SelectionMode mode = in.document.selection.mode;
  // Object mode is accepted as well, since placement falls back to the first face of the primary
  // object.
  if (!in.gizmo_visible || (mode != SelectionMode::face && mode != SelectionMode::object)) {
    tools.handle_drag(HandleDragTool::solidify).live = false;
    return {};
  }
  return show_tip_arrow(tools, in, kArrow);
}

void restore_solidify_drag(ToolOptions& tools, const HandleDragSlot& slot) {
  tools.solidify.thickness = slot.start_amount;
}

}  // namespace rulka::ui
