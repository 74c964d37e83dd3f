/*
 * Runs one arrow handle for a frame: it checks that the arrow can be shown, hit-tests the pointer,
 * advances the drag, writes the option and paints. The drag slot carries the state between frames,
 * and its live flag decides whether motion and release count. An early return clears that flag,
 * which ends the drag without a commit.
 */
#include "tools/tip_arrow.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/option_rows.hpp"

namespace rulka::ui {

HandleResult show_tip_arrow(ToolOptions& tools, const HandleInputs& in, const TipArrow& arrow) {
  HandleDragSlot& slot = tools.handle_drag(arrow.slot);
  if (in.handles.segments.empty()) {
    slot.live = false;
    return {};
  }
  const auto& h = in.handles.segments.front();
  ImVec2 base(h[0], h[1]);
  ImVec2 tip(h[2], h[3]);
  const float s = in.handles.drag_scale;
  const float step = grid_step(tools.grid_subdivisions);
  const ImVec2 d = unit_or_raw(sub(tip, base));
  // Converts the snapped distance back to screen length: 0.5 at a drag scale of 0.01 moves the
  // arrow by 50.
  if (arrow.follows_value && slot.live) {
    const ImVec2 offset = scale(d, snap_to_step(slot.accumulated, step) / std::max(s, 1e-6f));
    base = add(base, offset);
    tip = add(tip, offset);
  }
  const ImVec2 bt = sub(tip, base);
  // The negated comparison also rejects a NaN length, besides an arrow too short to have a
  // direction.
  if (!in.viewport.contains(base) || !in.viewport.contains(tip) || !(dot(bt, bt) > 1e-6f)) {
    slot.live = false;
    return {};
  }
  HandleResponse response;
  if (arrow.grip == TipArrow::Grip::tip) {
    response = square_handle_widget(arrow.widget_id, tip, kHandleHitRadius);
  } else {
    // This box is larger than a slanted arrow, so a press inside it counts only if the distance
    // test below also passes.
    response = handle_widget(
        arrow.widget_id, ImVec2(std::min(base.x, tip.x) - kHandleHitRadius, std::min(base.y, tip.y) - kHandleHitRadius),
        ImVec2(std::max(base.x, tip.x) + kHandleHitRadius, std::max(base.y, tip.y) + kHandleHitRadius));
  }
  attach_handle_help(tr(in.localizer, arrow.help_id));
  const std::optional<ImVec2> at = handle_pointer();
  bool within = false;
  if (at) {
    switch (arrow.grip) {
      case TipArrow::Grip::tip: within = length(sub(*at, tip)) <= kHandleHitRadius; break;
      case TipArrow::Grip::segment: within = distance_to_segment(*at, base, tip) <= kHandleHitRadius; break;
      case TipArrow::Grip::segment_or_tip: within = point_near_segment(base, tip, kHandleHitRadius, *at); break;
    }
  }
  float& value = arrow.value(tools);
  if (response.drag_started && within) {
    slot.live = true;
    slot.moved = false;
    // The direction is fixed at the start, so later changes in the arrow's place on screen do not
    // bend the drag.
    slot.direction = {d.x, d.y};
    slot.start_amount = value;
    slot.accumulated = arrow.at_least_a_step ? std::max(value, step) : 0.0f;
  }
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (response.dragged && slot.live && (delta.x != 0.0f || delta.y != 0.0f)) {
    // Only motion along the arrow counts: at scale 0.01 and direction (1, 0), a mouse move of (10,
    // 7) adds 0.1. The unsnapped sum is kept, so small moves add up to a step.
    const float travel = s * (delta.x * slot.direction[0] + delta.y * slot.direction[1]);
    if (arrow.at_least_a_step) {
      // The sum is clamped as well as the value. From 0.5 with a step of 0.25, a travel of -0.4
      // stops at 0.25, and pulling back out responds at once.
      slot.accumulated = std::max(slot.accumulated + travel, step);
      value = std::max(snap_to_step(slot.accumulated, step), step);
    } else {
      slot.accumulated += travel;
      value = snap_to_step(slot.accumulated, step);
    }
    slot.moved = true;
    tools.pending_change(arrow.pending) = true;
  }
  // Handled after the motion, so movement in the release frame is part of the committed value.
  if (response.drag_stopped && slot.live) {
    const bool moved = slot.moved;
    slot.live = false;
    slot.moved = false;
    if (moved && arrow.commits_on_release) {
      in.requests.push(request::HandleCommit{arrow.tool, value, tools.extrude.per_face, slot.start_amount});
    }
  }
  const bool hot = slot.live || (response.hovered && within);
  const ImU32 color = hot ? kHandleHot : kHandleAccent;
  in.painter.AddLine(base, tip, color, hot ? 3.0f : 2.0f);
  paint_arrowhead(in.painter, tip, d, hot ? 23.0f : 20.0f, color);
  // The live flag is already cleared in the release frame, so the stop is reported separately.
  return {hot || response.dragged || response.drag_stopped, std::nullopt};
}

}  // namespace rulka::ui
