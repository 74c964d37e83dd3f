/*
 * Projects each run of a draw list corner by corner, then turns its triangles into pick triangles
 * cut at the near plane, each carrying the number of the drawn triangle it came from. A point is
 * tested against these pieces by its weights in their projected corners, and the nearest depth
 * wins. The search runs either over a stored list, which can serve many points, or straight over
 * the draw list for a single point. Point and corners must be in the same space, NDC or pixels.
 */
#include "rulka/render/pick/picking.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "picking_internal.hpp"
#include "rulka/render/frame/screen_projection.hpp"

// Projection of drawn triangles into triangles clipped at the near plane and
// the front-most search over them. Click picks are in picking_click.cpp,
// region selection in picking_region.cpp, the occlusion of elements behind
// the surface in picking_occlusion.cpp.

namespace rulka::render {

using namespace pick_detail;

namespace {

// The weights returned belong to the piece tested, which may be a clipped part of a drawn
// triangle; record_weights carries them back to the whole one. A tolerance of 0 accepts points on
// the border, and a negative one such as -1e-4 also accepts points slightly outside.
std::optional<FrontHit> hit_of(const PickTriangle& triangle, std::size_t index, Vector2 point, float tolerance) {
  const auto w = weights_in(triangle.corners, point);
  // Written as a negated conjunction so that a NaN weight counts as a miss.
  if (!w || !((*w)[0] >= tolerance && (*w)[1] >= tolerance && (*w)[2] >= tolerance)) return std::nullopt;
  // Depth after the perspective divide is linear across the screen, so screen weights interpolate
  // it exactly.
  const float depth =
      (*w)[0] * triangle.corners[0].depth + (*w)[1] * triangle.corners[1].depth + (*w)[2] * triangle.corners[2].depth;
  return FrontHit{index, depth, *w};
}

ScreenPoint ndc_point(const NdcPoint& p) { return {p.x, p.y, p.depth}; }

// Sutherland-Hodgman against clip z >= 0 (depth >= 0), in homogeneous clip
// space where the projection is linear.
struct ClipCorner {
  ClipPoint clip;
  ScreenPoint ndc;
  Vector3 weights;
  bool inside = false;
};

}  // namespace

namespace pick_detail {

// The view position is kept beside the NDC point because clipping needs clip coordinates, which
// append_projected computes only for triangles that cross the near plane. The front flag is 0 or 1
// so that three of them can be summed.
CornerProjection project_corner(const Vector3& p, const CameraProjector& camera) {
  const Vector3 view = camera.to_view(p);
  return CornerProjection{view, ndc_point(camera.to_ndc(view)), camera.in_front(view) ? 1u : 0u};
}

void append_projected(std::vector<PickTriangle>& out, const CornerProjection& c0, const CornerProjection& c1,
                      const CornerProjection& c2, std::uint32_t index, const CameraProjector& camera) {
  const unsigned inside = c0.front + c1.front + c2.front;
  if (inside == 3) {
    out.push_back({{c0.ndc, c1.ndc, c2.ndc}, {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}, index});
    return;
  }
  // With no corner in front, the whole triangle lies behind the plane, since a triangle is convex.
  if (inside == 0) return;
  const std::array<const CornerProjection*, 3> given{&c0, &c1, &c2};
  std::array<ClipCorner, 3> corners;
  for (std::size_t i = 0; i < 3; ++i) {
    corners[i] = {camera.to_clip(given[i]->view), given[i]->ndc,
                  Vector3{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f}, given[i]->front != 0};
  }
  std::array<ClipCorner, 4> polygon;
  std::size_t count = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const ClipCorner& a = corners[i];
    const ClipCorner& b = corners[(i + 1) % 3];
    if (a.inside) polygon[count++] = a;
    if (a.inside != b.inside) {
      // The fraction of the way from a to b at which clip z reaches 0. With z of 3 at a and -1 at
      // b, t = 3 / 4 = 0.75.
      const float t = a.clip.z / (a.clip.z - b.clip.z);
      const auto mix = [t](float x, float y) { return x + (y - x) * t; };
      ClipCorner c;
      c.clip = {mix(a.clip.x, b.clip.x), mix(a.clip.y, b.clip.y), 0.0f, mix(a.clip.w, b.clip.w)};
      // The divide comes after the mix: NDC positions are not linear along the edge, so mixing the
      // corners' NDC points would misplace the cut.
      c.ndc = {c.clip.x / c.clip.w, c.clip.y / c.clip.w, 0.0f};
      // Weights over the original corners mix linearly in clip space. Between corners 0 and 1 at t
      // = 0.75 they become (0.25, 0.75, 0).
      c.weights = a.weights + (b.weights - a.weights) * t;
      c.inside = true;
      polygon[count++] = c;
    }
  }
  // A fan from the first corner: one corner in front leaves three points and one triangle, two in
  // front leave four points and two triangles. Both pieces share the same index.
  for (std::size_t k = 1; k + 1 < count; ++k) {
    out.push_back({{polygon[0].ndc, polygon[k].ndc, polygon[k + 1].ndc},
                   {polygon[0].weights, polygon[k].weights, polygon[k + 1].weights},
                   index});
  }
}

}  // namespace pick_detail

// Nothing is clipped or dropped here: each triangle gives exactly three vertices in draw order,
// even where a corner lies behind the near plane.
std::vector<OverlayVertex> project_draw_records_to_clip(const DrawList& triangles, const ViewportCamera& camera) {
  std::vector<OverlayVertex> out;
  out.reserve(triangles.triangle_count() * 3);
  const CameraProjector projector(camera);
  for (const DrawnMesh& mesh : triangles.meshes) {
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      for (const Vector3& p : triangle_world_corners(mesh, k)) {
        const NdcPoint ndc = projector.world_to_ndc(p);
        out.push_back({{ndc.x, ndc.y, ndc.depth}, {}, 1.0f});
      }
    }
  }
  return out;
}

std::vector<PickTriangle> project_pick_triangles(const DrawList& triangles, const ViewportCamera& camera) {
  std::vector<PickTriangle> out;
  // Only an estimate, since clipping can drop a triangle or split it in two. A position in the
  // result is therefore not a triangle number; use the piece's record for that.
  out.reserve(triangles.triangle_count());
  const CameraProjector projector(camera);
  for_each_projected_run(
      triangles, projector,
      [&](const std::vector<CornerProjection>& projections, const DrawnMesh& mesh, std::size_t first) {
        for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
          const auto c = corners_of(mesh, k, projections);
          // The run's first number plus k counts triangles across the whole list, the form that
          // DrawList::locate takes back apart into run and triangle.
          append_projected(out, *c[0], *c[1], *c[2], static_cast<std::uint32_t>(first + k), projector);
        }
      });
  return out;
}

// Only x and y change. Depth and record weights stay valid, and a search over the result must be
// given its point in pixels.
std::vector<PickTriangle> pick_triangles_in_pixels(std::vector<PickTriangle> triangles, const ViewportRect& rect) {
  for (PickTriangle& triangle : triangles) {
    for (ScreenPoint& corner : triangle.corners) {
      const Vector2 pixel = ndc_to_screen(corner.x, corner.y, rect);
      corner.x = pixel.x;
      corner.y = pixel.y;
    }
  }
  return triangles;
}

std::optional<FrontHit> front_most_triangle(std::span<const PickTriangle> triangles, Vector2 point, float tolerance) {
  std::optional<FrontHit> best;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const std::optional<FrontHit> hit = hit_of(triangles[i], i, point, tolerance);
    // A later hit replaces the best only when depth_less ranks it nearer, so on equal depths the
    // earlier triangle stays.
    if (hit && (!best || depth_less(hit->depth, best->depth))) best = hit;
  }
  return best;
}

// Gives the record that project_pick_triangles followed by front_most_triangle would find, but
// holds only one triangle's pieces at a time instead of the full list.
std::optional<std::uint32_t> front_most_record(const DrawList& list, const ViewportCamera& camera, Vector2 point,
                                               float tolerance) {
  const CameraProjector projector(camera);
  std::vector<PickTriangle> pieces;  // one triangle's, as clipped
  std::optional<FrontHit> best;
  std::uint32_t best_record = 0;
  std::size_t index = 0;  // in the projected list
  for_each_projected_run(
      list, projector, [&](const std::vector<CornerProjection>& projections, const DrawnMesh& mesh, std::size_t first) {
        for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
          pieces.clear();
          const auto c = corners_of(mesh, k, projections);
          append_projected(pieces, *c[0], *c[1], *c[2], static_cast<std::uint32_t>(first + k), projector);
          for (const PickTriangle& piece : pieces) {
            // The index advances for misses too, so it matches the piece's position in the full
            // projected list.
            const std::optional<FrontHit> hit = hit_of(piece, index++, point, tolerance);
            if (hit && (!best || depth_less(hit->depth, best->depth))) {
              best = hit;
              // Saved now because pieces is cleared for the next triangle, after which the hit's
              // index leads nowhere.
              best_record = piece.record;
            }
          }
        }
      });
  if (!best) return std::nullopt;
  return best_record;
}

// When true, pick_element applies no occlusion rule, so vertices and edges behind a surface can be
// picked. Wireframe alone does not suffice while the studio renderer is enabled.
bool picks_see_through(const ViewportRenderer& renderer) {
  return renderer.component_xray ||
         (renderer.display_mode == ShadingMode::wireframe && !renderer.studio.settings.is_studio_renderer_enabled);
}
// The point is in pixels but the triangles must still be in NDC, as project_pick_triangles returns
// them. Empty when no triangle covers the point.
std::optional<float> front_depth_at_point(std::span<const PickTriangle> triangles, const ViewportRect& rect,
                                          Vector2 point) {
  const std::optional<FrontHit> hit = front_most_triangle(triangles, ndc_of_pointer(point, rect), 0.0f);
  if (!hit) return std::nullopt;
  return hit->depth;
}

}  // namespace rulka::render
