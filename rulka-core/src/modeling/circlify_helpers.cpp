/*
 * Carries points between 3-D space and a plane's 2-D frame, and places the circle's target points.
 * The usual path flattens points with in_plane_offsets, reads them in the u, v frame, shifts them
 * to the circle's centre to measure angles, and returns to 3-D through circlify_target_positions.
 * The arithmetic relies on u, v and the normal being perpendicular unit vectors.
 */
#include "rulka/core/modeling/circlify_helpers.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "surface_line_grid.hpp"

namespace rulka {

namespace {

// Below this many triangles a plain scan is cheaper than building a grid.
constexpr std::size_t kGridThreshold = 64;

// fma(d.x, a.x, fma(d.y, a.y, d.z a.z)): the innermost product first.

}  // namespace

std::vector<Vector3> in_plane_offsets(std::span<const Vector3> points, Vector3 origin, Vector3 normal) {
  std::vector<Vector3> offsets;
  offsets.reserve(points.size());
  for (const Vector3& p : points) {
    const Vector3 d = p - origin;
    // Removes the part along the normal, which is the right amount only for a unit normal. The
    // offset (1, 2, 3) with normal (0, 0, 1) becomes (1, 2, 0).
    offsets.push_back(d - normal * fused_dot(d, normal));
  }
  return offsets;
}

std::vector<Vector2> offsets_to_frame_coords(std::span<const Vector3> offsets, Vector3 u, Vector3 v) {
  std::vector<Vector2> coords;
  coords.reserve(offsets.size());
  for (const Vector3& d : offsets) coords.push_back({fused_dot(d, u), fused_dot(d, v)});
  return coords;
}

std::vector<Vector2> shift_coords_by_centre(std::span<const Vector2> points, float cx, float cy) {
  std::vector<Vector2> shifted;
  shifted.reserve(points.size());
  for (const Vector2& p : points) shifted.push_back({p.x - cx, p.y - cy});
  return shifted;
}

// A face with a missing corner or no normal gets no entry, so absence does not prove that the face
// is away from the vertices.
IdMap<Vector3> face_normals_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids,
                                              const IdMap<Vector3>& positions) {
  IdMap<Vector3> normals;
  for (const Face& face : faces) {
    bool touches = false;
    for (const Uuid& id : face.vertex_ids) touches = touches || vertex_ids.contains(id);
    if (!touches) continue;
    const auto corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    if (const auto normal = polygon_unit_normal(*corners)) normals[face.id] = *normal;
  }
  return normals;
}

std::optional<std::vector<Vector3>> circlify_target_positions(std::span<const Vector3> points, const CirclePlane& plane,
                                                              const Circle2& circle, const CircleAngles& angles,
                                                              bool project,
                                                              std::span<const SurfaceTriangle> triangles) {
  if (points.size() > 65536) return std::nullopt;
  const std::vector<float>* listed = std::get_if<std::vector<float>>(&angles);
  // Extra angles are ignored, but too few would be read past the end.
  if (listed != nullptr && listed->size() < points.size()) return std::nullopt;
  std::vector<Vector3> targets;
  targets.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    float a = 0;
    if (listed != nullptr) {
      a = (*listed)[i];
    } else {
      const auto& even = std::get<EvenAngles>(angles);
      // With start 0 and a step of a quarter turn, point 3 lands at three quarters of a turn.
      a = static_cast<float>(i) * even.step + even.start;
    }
    const float along_u = std::cos(a) * circle.radius + circle.centre.x;
    const float along_v = std::sin(a) * circle.radius + circle.centre.y;
    targets.push_back(plane.origin + plane.u * along_u + plane.v * along_v);
  }
  if (!project) return targets;

  std::optional<modeling_detail::SurfaceLineGrid> grid;
  // Built from the flat targets before the loop below starts to overwrite them.
  if (triangles.size() > kGridThreshold) grid.emplace(triangles, plane.normal, plane.u, plane.v, targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto hit = grid ? grid->nearest_hit(targets[i])
                          : modeling_detail::nearest_hit_by_scan(triangles, targets[i], plane.normal);
    if (hit) {
      targets[i] = hit->point;
    } else {
      // No surface lies along the normal here, so the target takes the original point's height: a
      // point 0.2 above the plane stays 0.2 above it.
      targets[i] += plane.normal * fused_dot(points[i] - plane.origin, plane.normal);
    }
  }
  return targets;
}

}  // namespace rulka
