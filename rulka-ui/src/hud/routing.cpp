#include "rulka/ui/hud/routing.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/state/ui_state.hpp"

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
  // The bottom strip, higher where the rows take more than one line.
  const float strip = std::min(hi.y - 112.0f, bottom_row_places({lo.x, lo.y, hi.x, hi.y}).top - 12.0f);
  if (in(p, lo.x, strip, hi.x, hi.y)) return true;
  const float controls = studio ? 530.0f : 365.0f;
  if (in(p, hi.x - 12.0f - controls, lo.y + 12.0f, hi.x - 12.0f, lo.y + 60.0f)) return true;  // controls bar
  if (in(p, hi.x - 280.0f, lo.y + 70.0f, hi.x - 12.0f, lo.y + 186.0f)) return true;           // orientation, camera
  if (in(p, hi.x - 150.0f, lo.y + 198.0f, hi.x - 12.0f, lo.y + 246.0f)) return true;          // history
  if (paint_mode && in(p, hi.x - 164.0f, lo.y + 258.0f, hi.x - 14.0f, lo.y + 684.0f)) return true;
  return false;
}

HudRegions hud_regions(const UiState& ui, const HudRect& viewport) {
  HudRegions regions;
  regions.viewport = viewport;
  if (ui.view.tool_options_rect)
    regions.tool_options = HudRect{ui.view.tool_options_rect->min, ui.view.tool_options_rect->max};
  regions.paint_mode = ui.document().selection.mode == SelectionMode::paint;
  regions.timeline_open = ui.timeline.timeline_open;
  regions.studio = ui.session.render_settings.is_studio_renderer_enabled;
  const SceneObject* active = active_or_first_selected(ui.document());
  const bool scene_node = active != nullptr && active->components &&
                          (active->components->camera.has_value() || active->components->light.has_value());
  HudLayoutInputs wanted;
  wanted.timeline_open = ui.timeline.timeline_open;
  wanted.scene_node = scene_node && !regions.paint_mode;
  const HudLayout layout = hud_layout(ScreenRect{viewport.min, viewport.max}, wanted);
  if (layout.scene_node_hud) regions.node_hud = HudRect{layout.scene_node_hud->min, layout.scene_node_hud->max};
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
