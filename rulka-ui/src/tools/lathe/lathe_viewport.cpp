/*
 * Connects the lathe options to the renderer. A pointer is picked into a profile point using the
 * grid step, the hovered point is stored where the status line reads it, and the collected points
 * and settings go out as a preview request.
 */
#include "rulka/render/pick/picking.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "tools/lathe/lathe.hpp"

namespace rulka::ui {

std::optional<Vector2> pick_lathe_plane(const render::ViewportRenderer& renderer, const render::ViewportRect& rect,
                                        Vector2 pointer, float grid_step) {
  return render::pick_lathe_profile_point(renderer, rect, pointer, grid_step);
}

void hover_lathe_plane(ToolOptions& tools, std::optional<Vector2> point) { tools.lathe.hover_point = point; }

// The hover point is dropped with the profile, so the status line does not keep a radius and
// height from before.
void drop_lathe_points(ToolOptions& tools) {
  tools.lathe.points.clear();
  tools.lathe.hover_point.reset();
}

std::optional<render::LathePreviewRequest> lathe_preview_request(const ToolOptions& tools, const Document& document,
                                                                 bool active) {
  if (!active || document.selection.mode != SelectionMode::object) return std::nullopt;
  const LatheOptions& lathe = tools.lathe;
  return render::LathePreviewRequest{.points = lathe.points,
                                     .segments = lathe.segments,
                                     .bottom_cap = lathe.bottom_cap,
                                     .top_cap = lathe.top_cap,
                                     .profile_subdivisions = lathe.profile_subdivisions};
}

// An inactive tool, or a selection outside object mode, still makes this call, with an empty
// request that tells the renderer there is no lathe to preview.
void draw_lathe_in_viewport(const ToolOptions& tools, const Document& document, bool active,
                            render::ViewportRenderer& renderer) {
  render::update_lathe_preview(renderer, lathe_preview_request(tools, document, active));
}

}  // namespace rulka::ui
