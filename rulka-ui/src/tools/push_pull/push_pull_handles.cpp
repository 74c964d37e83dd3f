/*
 * Places the face arrow, describes how it drags, and undoes a drag's effect on the amount. The
 * dragging itself is done by show_tip_arrow.
 */
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/handle_placement.hpp"
#include "tools/push_pull/push_pull.hpp"
#include "tools/tip_arrow.hpp"

namespace rulka::ui {

ToolHandles place_push_pull_handle(const ToolOptions& tools, const Document& document, const HandleView& view) {
  // With no drawn scene or no active face the result has no segments, which show_tip_arrow takes
  // as a reason to end a live drag.
  if (!view.scene_drawn) return {};
  const auto handle =
      active_face_normal_handle(document.model.objects, document.selection, grid_step(tools.grid_subdivisions));
  if (!handle) return {};
  return arrow_handles(handle->first, handle->second, view);
}

// A released drag that moved commits the tool (push_pull_apply.cpp).
HandleResult show_push_pull_handle(ToolOptions& tools, const HandleInputs& in) {
  static constexpr TipArrow kArrow{.tool = CommandId::push_pull,
                                   .slot = HandleDragTool::push_pull,
                                   .pending = PendingTool::push_pull,
                                   .widget_id = "push_pull_gizmo_tip",
                                   .help_id = "push-pull-gizmo-help",
                                   .value = [](ToolOptions& t) -> float& { return t.push_pull.amount; },
                                   .grip = TipArrow::Grip::tip,
                                   .commits_on_release = true};
  // Clearing the live flag drops a drag in progress, so it cannot resume or commit when the arrow
  // comes back.
  if (!in.gizmo_visible || in.document.selection.mode != SelectionMode::face) {
    tools.handle_drag(HandleDragTool::push_pull).live = false;
    return {};
  }
  return show_tip_arrow(tools, in, kArrow);
}

void restore_push_pull_drag(ToolOptions& tools, const HandleDragSlot& slot) {
  tools.push_pull.amount = slot.start_amount;
}

}  // namespace rulka::ui
