/*
 * Derives planes from face corners and tells whether moved faces still have a normal. One route
 * takes the polygon's own unit normal; the other searches a triangle fan for one, turns it away
 * from a reference point and gives up if a test point lies in front. Corners that fail to resolve
 * give no plane.
 */
#include "rulka/core/mesh/face_planes.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

std::optional<FacePlane> face_plane_of(std::span<const Uuid> corners, const IdMap<Vector3>& positions) {
  const auto points = collect_vertex_positions(corners, positions);
  if (!points) return std::nullopt;
  const auto normal = polygon_unit_normal(*points);
  if (!normal) return std::nullopt;
  return FacePlane{points->front(), *normal};
}

float unit_capped_size_squared(std::span<const Vector3> polygon) {
  if (polygon.size() < 2) return 0.0f;
  float longest = 0.0f;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    longest = std::fmax(longest, fused_length_squared(polygon[(i + 1) % polygon.size()] - polygon[i]));
  }
  return std::fmin(longest, 1.0f);
}

float fan_cross_tolerance(std::span<const Vector3> polygon) {
  const float size = unit_capped_size_squared(polygon);
  // A squared cross product grows with the fourth power of edge length, so the squared size is
  // squared again: a longest edge of 0.1 gives 1e-10, while edges of 1 or more share 1e-6.
  return 1e-6f * size * size;
}

std::optional<FacePlane> face_supporting_plane(const Face& face, const IdMap<Vector3>& positions, Vector3 reference,
                                               std::span<const Vector3> test_points) {
  const auto corners = resolve_face_positions(face, positions);
  if (!corners || corners->empty()) return std::nullopt;
  const Vector3 p0 = corners->front();
  std::optional<Vector3> normal;
  const float tolerance = fan_cross_tolerance(*corners);
  for (std::size_t j = 2; j < corners->size() && !normal; ++j) {
    const Vector3 c = cross((*corners)[j - 1] - p0, (*corners)[j] - p0);
    // The first fan triangle large enough wins, so nearly collinear leading corners are passed
    // over.
    if (fused_length_squared(c) > tolerance) normal = unit_direction(c);
  }
  if (!normal) return std::nullopt;
  Vector3 sum{};
  for (const Vector3& p : *corners) sum += p;
  const Vector3 centroid = sum / static_cast<float>(corners->size());
  Vector3 n = *normal;
  // The reference point decides the side, not the corner order.
  if (fused_dot(n, centroid - reference) < 0.0f) n = -n;
  for (const Vector3& q : test_points) {
    if (fused_dot(n, q - p0) > 0.001f) return std::nullopt;
  }
  return FacePlane{p0, n};
}

bool moved_vertices_break_faces(std::span<const Face> faces, const IdMap<Vector3>& moved,
                                const IdMap<Vector3>& positions) {
  for (const Face& face : faces) {
    const bool touched = std::ranges::any_of(face.vertex_ids, [&](const Uuid& id) { return moved.contains(id); });
    if (!touched) continue;
    const auto corners = resolve_face_positions(face, positions);
    // `moved` only selects the faces; the corners tested come from `positions`, so that map must
    // already hold the new places.
    if (!corners || !polygon_unit_normal(*corners)) return true;
  }
  return false;
}

}  // namespace rulka
