#pragma once
// What the picking files share (picking.cpp, picking_click.cpp,
// picking_region.cpp, picking_occlusion.cpp): the small helpers of every
// search and the projection of drawn triangles into triangles clipped at the
// near plane.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/pick/picking.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render::pick_detail {

// Depths compare in the total order of floats, so a NaN depth has a place.
inline bool depth_less(float a, float b) { return std::strong_order(a, b) < 0; }

inline float dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

inline Vector2 ndc_of_pointer(Vector2 pointer, const ViewportRect& rect) {
  return {screen_to_ndc_x(pointer.x, rect), screen_to_ndc_y(pointer.y, rect)};
}

inline bool has_area(const ViewportRect& rect) { return rect.width != 0 && rect.height != 0; }

// Barycentric weights of p in (a, b, c): w0 for a, w1 for b, w2 for c;
// nothing for a degenerate triangle.
inline std::optional<std::array<float, 3>> weights_in(const std::array<ScreenPoint, 3>& t, Vector2 p) {
  const Vector2 a{t[0].x, t[0].y};
  const Vector2 ab = Vector2{t[1].x, t[1].y} - a;
  const Vector2 ac = Vector2{t[2].x, t[2].y} - a;
  const float area = cross2(ab, ac);
  if (!(std::abs(area) > kFloatEpsilon)) return std::nullopt;
  const Vector2 ap = p - a;
  const float w1 = cross2(ap, ac) / area;
  const float w2 = cross2(ab, ap) / area;
  return std::array<float, 3>{1.0f - w1 - w2, w1, w2};
}

inline float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b and the parameter of the closest point.
inline std::pair<float, float> segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const float length_squared = dot2(ab, ab);
  float t = 0;
  if (length_squared > kFloatEpsilon) t = std::clamp(dot2(p - a, ab) / length_squared, 0.0f, 1.0f);
  return {distance(p, a + ab * t), t};
}

inline Vector2 pixel_of(const ScreenPoint& p) { return {p.x, p.y}; }

struct CornerProjection {
  Vector3 view;
  ScreenPoint ndc;
  std::uint32_t front = 0;  // a whole word, so copies move in aligned pieces
};

CornerProjection project_corner(const Vector3& p, const CameraProjector& camera);

// Appends the part of record `index`, given its projected corners, in front
// of the near plane.
void append_projected(std::vector<PickTriangle>& out, const CornerProjection& c0, const CornerProjection& c1,
                      const CornerProjection& c2, std::uint32_t index, const CameraProjector& camera);

// Calls visit(projections, mesh, first) for each run of the list with
// `projections`, its vertices' projections (project_corner of
// placed->world), and the list index of its first triangle.
template <class Visit>
void for_each_projected_run(const DrawList& list, const CameraProjector& camera, Visit&& visit) {
  std::vector<CornerProjection> projections;
  for (std::size_t m = 0; m < list.meshes.size(); ++m) {
    const DrawnMesh& mesh = list.meshes[m];
    if (mesh.triangle_count() == 0) continue;
    const std::vector<Vector3>& world = mesh.placed->world;
    projections.resize(world.size());
    for (std::size_t v = 0; v < world.size(); ++v) projections[v] = project_corner(world[v], camera);
    visit(std::as_const(projections), mesh, list.first_triangle[m]);
  }
}

// The projections of triangle k's corners (of a run, given its vertices'
// projections).
inline std::array<const CornerProjection*, 3> corners_of(const DrawnMesh& mesh, std::size_t k,
                                                         const std::vector<CornerProjection>& projections) {
  const FlatMesh& flat = *mesh.placed->flat;
  const std::uint32_t t = mesh.flat_triangle(k);
  return {&projections[flat.corner_vertices[flat.indices[3 * t]]],
          &projections[flat.corner_vertices[flat.indices[3 * t + 1]]],
          &projections[flat.corner_vertices[flat.indices[3 * t + 2]]]};
}

}  // namespace rulka::render::pick_detail
