#include "rulka/ui/hud/routing.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/sidebar/paint_hud.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// Pointer places closer than this to the last one kept add nothing to a
// drawn path: a drag or lasso outline, or a brush stroke, whose segments
// cover the ground between.
constexpr float kPathPointSpacing = 3.0f;

bool in(ImVec2 p, float x0, float y0, float x1, float y1) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }

constexpr ImU32 kSelectionStroke = IM_COL32(246, 201, 45, 242);
constexpr ImU32 kSelectionFill = IM_COL32(246, 201, 45, 33);

}  // namespace

HudRect HudRegions::node_hud_or_empty() const { return node_hud.value_or(HudRect{}); }

bool HudRegions::covers(ImVec2 p) const {
  const ImVec2 lo = viewport.min;
  const ImVec2 hi = viewport.max;
  if (tool_options && tool_options->contains(p)) return true;
  if (node_hud && node_hud->contains(p)) return true;
  if (in(p, lo.x, strip_top, hi.x, hi.y)) return true;
  for (const HudRect& area : areas) {
    if (in(p, area.min.x, area.min.y, area.max.x, area.max.y)) return true;
  }
  if (paint_mode && paint_hud && in(p, paint_hud->min.x, paint_hud->min.y, paint_hud->max.x, paint_hud->max.y)) {
    return true;
  }
  return false;
}

namespace {

bool active_scene_node(const UiState& ui) {
  const SceneObject* active = active_or_first_selected(ui.document());
  return active != nullptr && active->components &&
         (active->components->camera.has_value() || active->components->light.has_value()) &&
         ui.document().selection.mode != SelectionMode::paint;
}

}  // namespace

ViewportHudPlan plan_viewport_hud(const HudRect& viewport, HudLayoutInputs inputs, float timeline_slide,
                                  PaintScope paint_scope) {
  const ScreenRect view{viewport.min, viewport.max};
  ViewportHudPlan plan;
  const float slide = std::clamp(std::isfinite(timeline_slide) ? timeline_slide : 0.0f, 0.0f, kTimelineSlide);
  plan.rows_viewport = {viewport.min.x, viewport.min.y, viewport.max.x, viewport.max.y - slide};
  // The column at the right comes first: the rows stand below it.
  inputs.rows_top.reset();
  plan.rows = bottom_row_places(plan.rows_viewport, hud_layout(view, inputs).rows_ceiling,
                                ImGui::GetCurrentContext() != nullptr ? measure_bottom_rows() : BottomRowWidths{});
  const bool any_row = plan.rows.modes.shown || plan.rows.pages.shown || plan.rows.quick.shown ||
                       plan.rows.primary.shown || plan.rows.controls.shown;
  plan.rows_top = any_row ? plan.rows.top : plan.rows_viewport[3];
  inputs.rows_top = plan.rows_top;
  plan.layout = hud_layout(view, inputs);
  plan.paint_hud = paint_hud_place({viewport.min.x, viewport.min.y, viewport.max.x, viewport.max.y}, paint_scope,
                                   plan.layout.rows_ceiling, plan.rows_top - 12.0f);
  return plan;
}

ViewportHudPlan plan_viewport_hud(const UiState& ui, const HudRect& viewport, float timeline_slide) {
  HudLayoutInputs inputs;
  inputs.studio = ui.session.render_settings.is_studio_renderer_enabled;
  inputs.scene_cameras = list_scene_cameras(ui.document().model.objects).size();
  inputs.timeline_open = ui.timeline.timeline_open;
  inputs.scene_node = active_scene_node(ui);
  // The undo and redo glyphs, the gap between and the frame's margins.
  inputs.history_width = glyph_button_width("\uE08A") + ImGui::GetStyle().ItemSpacing.x + glyph_button_width("\uE08C") +
                         2.0f * hud_frame_look(HudFrameStyle::standard).margin;
  return plan_viewport_hud(viewport, inputs, timeline_slide, ui.view.paint_scope);
}

HudRegions hud_regions(const HudRect& viewport, const ViewportHudPlan& plan, bool timeline_open) {
  HudRegions regions;
  regions.viewport = viewport;
  regions.timeline_open = timeline_open;
  // The strip under the rows, and the timeline's band while it is open.
  regions.strip_top = std::min(viewport.max.y - 112.0f, plan.rows_top - 12.0f);
  if (timeline_open) regions.strip_top = std::min(regions.strip_top, viewport.max.y - kTimelineSlide);
  const HudLayout& layout = plan.layout;
  for (const auto& area :
       {layout.viewport_controls, layout.orientation_controls, layout.scene_camera_control, layout.history_controls}) {
    if (area) regions.areas.push_back(HudRect{area->min, area->max});
  }
  if (layout.scene_node_hud) regions.node_hud = HudRect{layout.scene_node_hud->min, layout.scene_node_hud->max};
  if (plan.paint_hud) regions.paint_hud = HudRect{plan.paint_hud->min, plan.paint_hud->max};
  return regions;
}

HudRegions hud_regions(const UiState& ui, const HudRect& viewport, const ViewportHudPlan& plan) {
  HudRegions regions = hud_regions(viewport, plan, ui.timeline.timeline_open);
  if (ui.view.tool_options_rect)
    regions.tool_options = HudRect{ui.view.tool_options_rect->min, ui.view.tool_options_rect->max};
  regions.paint_mode = ui.document().selection.mode == SelectionMode::paint;
  return regions;
}

GestureResult step_selection_gesture(std::optional<SelectionGesture>& gesture, SelectionTool tool,
                                     const GestureInput& input) {
  GestureResult result;
  if (input.drag_started && input.primary_down) {
    const ImVec2 start = input.press.value_or(input.pointer);
    gesture = SelectionGesture{{start}, start, tool};
  }
  if (input.dragged && input.primary_down && gesture) {
    if (gesture->tool == SelectionTool::box) {
      gesture->points = {gesture->start, input.pointer};
    } else {
      const ImVec2 last = gesture->points.back();
      if (std::hypot(input.pointer.x - last.x, input.pointer.y - last.y) >= kPathPointSpacing)
        gesture->points.push_back(input.pointer);
    }
  }
  if (input.drag_stopped && gesture) {
    const SelectionGesture done = std::move(*gesture);
    gesture.reset();
    float x0 = done.start.x, x1 = done.start.x, y0 = done.start.y, y1 = done.start.y;
    for (const ImVec2& p : done.points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    if (x1 - x0 < 4.0f && y1 - y0 < 4.0f) {
      result.click = done.start;
    } else {
      std::vector<std::pair<float, float>> points;
      points.reserve(done.points.size());
      for (const ImVec2& p : done.points) points.emplace_back(p.x, p.y);
      result.region = std::move(points);
      result.kind = done.tool == SelectionTool::box     ? RegionKind::box
                    : done.tool == SelectionTool::lasso ? RegionKind::lasso
                                                        : RegionKind::drag;
    }
  }
  return result;
}

void paint_selection_gesture(ImDrawList& painter, const SelectionGesture& gesture) {
  const auto& points = gesture.points;
  if (points.size() < 2) return;
  switch (gesture.tool) {
    case SelectionTool::box: {
      const ImVec2 a = points.front();
      const ImVec2 b = points.back();
      const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y));
      const ImVec2 hi(std::max(a.x, b.x), std::max(a.y, b.y));
      painter.AddRectFilled(lo, hi, kSelectionFill);
      // Outlined inside the rectangle.
      painter.AddRect(ImVec2(lo.x + 0.75f, lo.y + 0.75f), ImVec2(hi.x - 0.75f, hi.y - 0.75f), kSelectionStroke, 0.0f, 0,
                      1.5f);
      return;
    }
    case SelectionTool::lasso:
      if (points.size() > 2)
        painter.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), kSelectionFill);
      painter.AddPolyline(points.data(), static_cast<int>(points.size()), kSelectionStroke,
                          points.size() > 2 ? ImDrawFlags_Closed : ImDrawFlags_None, 1.5f);
      return;
    case SelectionTool::click:
    case SelectionTool::drag: break;
  }
  painter.AddPolyline(points.data(), static_cast<int>(points.size()), kSelectionStroke, ImDrawFlags_None, 1.5f);
}

std::vector<BrushEvent> brush_events(std::span<const RawInputEvent> events, const std::optional<ImVec2>& pointer,
                                     bool moved) {
  std::vector<BrushEvent> out;
  bool pressed_here = false;
  // The last move of the frame is always kept.
  std::size_t last_move = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == RawInputEvent::Kind::pointer_move) last_move = i;
  }
  std::optional<ImVec2> kept;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const RawInputEvent& event = events[i];
    const ImVec2 at(event.x, event.y);
    if (event.kind == RawInputEvent::Kind::pointer_move) {
      if (i != last_move && kept && std::hypot(at.x - kept->x, at.y - kept->y) < kPathPointSpacing) continue;
      out.push_back(BrushEvent{BrushEvent::Kind::move, at});
      kept = at;
      continue;
    }
    if (event.kind != RawInputEvent::Kind::pointer_button || event.button != 0) continue;
    out.push_back(BrushEvent{event.pressed ? BrushEvent::Kind::press : BrushEvent::Kind::release, at});
    kept = at;
    pressed_here |= event.pressed;
  }
  // The shell splits bursts so a frame holds its moves before its button.
  if (pointer && moved && !pressed_here && last_move == events.size()) {
    out.insert(out.begin(), BrushEvent{BrushEvent::Kind::move, *pointer});
  }
  if (!pointer && moved) out.push_back(BrushEvent{BrushEvent::Kind::leave, ImVec2()});
  return out;
}

void collect_brush_samples(bool& stroke_active, std::span<const BrushEvent> events, bool allowed,
                           const HudRegions& regions, std::vector<BrushSample>& samples) {
  const auto usable = [&](ImVec2 p) { return regions.viewport.contains(p) && !regions.covers(p); };
  const auto sample = [&](ImVec2 p) { samples.push_back(BrushSample{0, p.x, p.y}); };
  for (const BrushEvent& event : events) {
    switch (event.kind) {
      case BrushEvent::Kind::press:
        stroke_active = allowed && usable(event.position);
        if (stroke_active) sample(event.position);
        break;
      case BrushEvent::Kind::move:
        if (stroke_active && allowed && usable(event.position)) sample(event.position);
        break;
      case BrushEvent::Kind::release:
        if (!stroke_active) break;
        if (usable(event.position)) sample(event.position);
        samples.push_back(BrushSample{1, event.position.x, event.position.y});
        stroke_active = false;
        break;
      case BrushEvent::Kind::leave:
        if (!stroke_active) break;
        samples.push_back(BrushSample{1, event.position.x, event.position.y});
        stroke_active = false;
        break;
    }
  }
  if (!allowed && stroke_active) {
    samples.push_back(BrushSample{1, 0.0f, 0.0f});
    stroke_active = false;
  }
}

ToolPointRequest tool_point_request(const std::optional<PointDrag>& drag, const std::optional<ImVec2>& click) {
  ToolPointRequest request;
  if (drag) {
    request.kind = ToolPointRequest::Kind::move;
    request.index = drag->index;
    request.x = drag->position.x;
    request.y = drag->position.y;
  } else if (click) {
    request.kind = ToolPointRequest::Kind::add;
    request.x = click->x;
    request.y = click->y;
  }
  return request;
}

}  // namespace rulka::ui
