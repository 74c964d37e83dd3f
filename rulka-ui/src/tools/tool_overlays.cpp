/*
 * Places the active tool's overlays on screen and passes viewport state to the tools through their
 * table rows. Placement takes the transform gizmo and the tool's own handles independently, so
 * either can be absent. Drawing and hovering visit the inactive rows too, which lets a tool drop
 * what it showed before.
 */
#include <array>
#include <cstddef>
#include <optional>

#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "tools/handle_placement.hpp"

namespace rulka::ui {

namespace {

// The gizmo's origin and its three axis tips, in points; nothing while the
// viewport drew no triangle.
std::optional<std::array<float, 8>> place_gizmo_axes(const TransformFrame& gizmo, const HandleView& view) {
  if (!view.scene_drawn) return std::nullopt;
  const Vector2 origin = to_screen(gizmo.pivot, view);
  const std::array<Vector3, 3> axes{gizmo.axis_x, gizmo.axis_y, gizmo.axis_z};
  // The layout is origin x and y, then an x and y pair for each axis tip: the second axis lands at
  // indices 4 and 5.
  std::array<float, 8> points{origin.x, origin.y};
  for (std::size_t i = 0; i < 3; ++i) {
    const Vector2 offset = to_screen(gizmo.pivot + axes[i], view) - origin;
    points[2 + 2 * i] = origin.x + offset.x;
    points[3 + 2 * i] = origin.y + offset.y;
  }
  // Screen positions are divided from pixels into points, so 300 pixels at a ratio of 2 become
  // 150. A ratio that is not positive counts as 1.
  const float ppp = view.pixels_per_point > 0.0f ? view.pixels_per_point : 1.0f;
  for (float& v : points) v /= ppp;
  return points;
}

}  // namespace

ToolOverlays place_tool_overlays(const UiState& ui, const HandleView& view) {
  ToolOverlays overlays;
  if (view.rect.width == 0 || view.rect.height == 0) return overlays;
  const render::CameraAxes camera = render::camera_axes(view.camera);
  if (const auto gizmo = compute_transform_gizmo(ui, ViewAxes{camera.right, camera.up, camera.back})) {
    // The frame is stored only together with its projected axes, so the two overlay members agree.
    if (const auto axes = place_gizmo_axes(*gizmo, view)) {
      overlays.gizmo_axes = axes;
      overlays.gizmo_frame = *gizmo;
    }
  }
  const ToolRow* row = find_tool_row(ui.document().active_tool);
  if (row != nullptr && row->place_handles != nullptr) {
    overlays.tool = row->place_handles(ui.tools, ui.document(), view);
  }
  return overlays;
}

void update_tool_viewport_drawings(const UiState& ui, render::ViewportRenderer& renderer) {
  const CommandId active = ui.document().active_tool;
  for (const ToolRow& row : tool_rows()) {
    if (row.draw_in_viewport != nullptr) row.draw_in_viewport(ui.tools, ui.document(), row.id == active, renderer);
  }
}

void set_plane_hover_point(ToolOptions& tools, CommandId active, std::optional<Vector2> point) {
  for (const ToolRow& row : tool_rows()) {
    // An inactive tool receives an empty point, which clears a hover left from when it was active.
    if (row.hover_plane != nullptr) row.hover_plane(tools, row.id == active ? point : std::nullopt);
  }
}

}  // namespace rulka::ui
