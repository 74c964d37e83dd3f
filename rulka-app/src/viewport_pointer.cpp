/*
 * Turns one frame of pointer output into picks on the renderer, and the picks into requests that
 * change the document. Positions are scaled from points to pixels before each pick. Tool points,
 * paint samples and the click go to the session's request queue in that order, while the plane
 * hover point and the hover target are set directly. The queue is committed before a region is
 * picked and once more at the end. View commands take a separate path, straight to the renderer's
 * camera.
 */
#include "viewport_pointer.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "frame_input.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/handles/camera_framing.hpp"
#include "rulka/render/pick/picking.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::app {
namespace {

Vector2 in_pixels(std::array<float, 2> point, float pixels_per_point) {
  return Vector2{point[0] * pixels_per_point, point[1] * pixels_per_point};
}

}  // namespace

void apply_viewport_pointer(ui::UiState& ui, render::ViewportRenderer& renderer, const ui::FrameOutput& output,
                            const render::ViewportRect& rect, float pixels_per_point) {
  // A zero, negative or NaN scale falls back to 1; a zero would put every position on pixel 0, 0.
  const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
  const SelectionMode snapshot_mode = output.selection.mode;
  // A tool that takes the face under a click picks faces whatever the
  // selection mode, and takes no region.
  const ui::ToolRow* active_row = ui::find_tool_row(ui.document().active_tool);
  // The test for a null face_picked belongs here because the click branch calls it unchecked.
  const bool face_clicks =
      active_row != nullptr && active_row->clicks == ui::ToolClicks::any_face && active_row->face_picked != nullptr;
  const SelectionMode pick_mode = face_clicks ? SelectionMode::face : snapshot_mode;

  // Zero subdivisions count as one, which avoids a division by zero; 4 subdivisions give a step of
  // 0.25.
  const float grid_step = 1.0f / static_cast<float>(std::max(ui.tools.grid_subdivisions, 1u));
  const auto clicks_of = [](CommandId tool) {
    const ui::ToolRow* row = ui::find_tool_row(tool);
    return row != nullptr ? row->clicks : ui::ToolClicks::select;
  };
  // The drawing plane's point under `at`, for a tool that places points on it.
  const auto pick_plane = [&](CommandId tool, Vector2 at) -> std::optional<Vector2> {
    const ui::ToolRow* row = ui::find_tool_row(tool);
    // The hover code below passes whatever tool is active, so tools that do not place plane points
    // must get nullopt here.
    if (row == nullptr || row->clicks != ui::ToolClicks::plane_point || row->pick_plane == nullptr) return std::nullopt;
    return row->pick_plane(renderer, rect, at, grid_step);
  };

  ui::RequestQueue& requests = ui.session.requests;
  if (const ui::ToolPointRequest& request = output.tool_point; request.kind != ui::ToolPointRequest::Kind::none) {
    const Vector2 at = in_pixels({request.x, request.y}, ppp);
    ui::request::ToolPoint point;
    point.tool = request.tool;
    point.move = request.kind == ui::ToolPointRequest::Kind::move;
    point.index = request.index;
    bool found = false;
    // The request's own tool decides the kind of pick, not the document's active tool. A tool
    // without a row counts as select and finds nothing.
    switch (clicks_of(request.tool)) {
      case ui::ToolClicks::face_point:
        if (const auto hit =
                render::pick_point_on_selected_face(renderer, ui.document().model, ui.document().revision,
                                                    output.selection, rect, at, grid_step, kToolPointRadius)) {
          point.object_id = hit->object_id;
          point.face_id = hit->face_id;
          point.point = hit->point;
          found = true;
        }
        break;
      case ui::ToolClicks::plane_point:
        if (const auto hit = pick_plane(request.tool, at)) {
          // A plane pick has two coordinates, so z is 0, and the object and face ids keep their
          // defaults.
          point.point = Vector3{hit->x, hit->y, 0.0f};
          found = true;
        }
        break;
      case ui::ToolClicks::select:
      case ui::ToolClicks::any_face: break;
    }
    if (found) requests.push(point);
  }

  // The drawing plane's point under the pointer, while the tool draws on it.
  const CommandId active = ui.document().active_tool;
  // Runs every frame, passing nullopt when the pointer is away or the tool does not draw on the
  // plane.
  ui::set_plane_hover_point(ui.tools, active,
                            output.hover ? pick_plane(active, in_pixels(output.hover_pos, ppp)) : std::nullopt);

  // Without hover the default pick is still handed over, so it replaces the target of an earlier
  // frame.
  ViewportPick hover;
  if (output.hover) hover = render::pick_element(renderer, rect, in_pixels(output.hover_pos, ppp), pick_mode);
  render::set_hover_target(renderer, hover);

  // Painting changes no surface the later samples pick.
  for (const ui::BrushSample& sample : output.brush_samples) {
    // A sample of non-zero kind ends the stroke and its position is not read. Queueing it in
    // sequence keeps the strokes before and after it apart.
    if (sample.kind != 0) {
      requests.push(ui::request::FinishPaintStroke{});
      continue;
    }
    const auto hit = render::pick_surface(renderer, ui.document().model, rect, in_pixels({sample.x, sample.y}, ppp));
    // A sample that misses is skipped without ending the stroke.
    if (hit) requests.push(ui::request::PaintBrushStroke{hit->object_id, hit->face_id, hit->point});
  }

  if (output.click) {
    const Vector2 at = in_pixels(output.click_pos, ppp);
    const ViewportPick pick = render::pick_element(renderer, rect, at, pick_mode);
    // The tool comes before the selection mode, so it takes the click even in paint mode.
    if (face_clicks) {
      active_row->face_picked(requests, pick);
    } else if (output.selection.mode == SelectionMode::paint) {
      // Painting needs the hit point and the face coordinates, which come from this surface pick
      // and not from the element pick above.
      if (const auto hit = render::pick_surface(renderer, ui.document().model, rect, at)) {
        requests.push(
            ui::request::PaintFaceAt{hit->object_id, hit->face_id, hit->point, hit->face_uv.x, hit->face_uv.y});
      }
    } else {
      requests.push(ui::request::SelectPicked{pick, output.selection_combine});
    }
  }

  // A region drawn while such a tool is on is dropped.
  if (output.region && !face_clicks) {
    // The region combines with the selection as the click above left it. A
    // refused pick, here and below, has said why on the status line.
    (void)ui::commit_requests(ui);
    render::SelectionRegion region;
    region.points.reserve(output.region->size());
    for (const auto& [x, y] : *output.region) region.points.push_back(in_pixels({x, y}, ppp));
    // The kind indexes a table of three, so its value must be 0 to 2. Kind 0 at a scale of 2 gives
    // 6 * 2 = 12 pixels.
    region.radius = kRegionTolerancePoints[std::to_underlying(output.region_kind)] * ppp;
    region.shape = output.region_kind;
    const std::vector<ViewportPick> hits = render::pick_elements_in_region(renderer, rect, region, snapshot_mode);
    // The document is read after the commit above. The combine value is cast by number, so both
    // enums must keep the same order.
    requests.push(ui::request::SelectRegion{
        region_selection(ui.document(), output.selection.mode, hits,
                         static_cast<RegionCombine>(std::to_underlying(output.selection_combine)))});
  }
  (void)ui::commit_requests(ui);
}

// Guards the cast in apply_view_command; the views between these two must also keep the same order
// in both enums.
static_assert(std::to_underlying(ui::ViewCommand::top) == std::to_underlying(render::StandardView::top) &&
              std::to_underlying(ui::ViewCommand::bottom) == std::to_underlying(render::StandardView::bottom));

void apply_view_command(render::ViewportRenderer& renderer, ui::ViewCommand command) {
  // Everything up to bottom is cast to a standard view, so other commands must be numbered after
  // it.
  if (command <= ui::ViewCommand::bottom) {
    // The interface numbers the standard views as the renderer does.
    render::set_standard_view(renderer, static_cast<render::StandardView>(std::to_underlying(command)));
  } else if (command == ui::ViewCommand::look_at_selected) {
    render::look_at_selected(renderer);
  } else if (command == ui::ViewCommand::look_at_center) {
    render::look_at_center(renderer);
  }
}

}  // namespace rulka::app
