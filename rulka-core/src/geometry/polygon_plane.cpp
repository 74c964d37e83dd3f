/*
 * Builds 2D frames in the plane of a polygon, projects points into them and sorts vertices by
 * angle. The polygon's normal fixes the two axes, and a set of points without a normal yields
 * nullopt. Projection measures from the first point, angle sorting from the mean position.
 */
#include "rulka/core/geometry/polygon_plane.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

PlaneAxes plane_axes_for_normal(Vector3 normal) {
  // For a unit normal, the auxiliary axis is never nearly parallel to it, so the cross product
  // keeps a usable length: normal (0, 1, 0) takes the x axis.
  const Vector3 auxiliary = std::fabs(normal.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  const Vector3 u = unit_or_zero(cross(normal, auxiliary));
  return {u, unit_or_zero(cross(normal, u))};
}

// The result is not normalised. The strict comparison lets the earlier axis win a tie, in the
// order y, x, z: for normal (0, 1, 0), y leaves length 0, x leaves 1 and z only equals it, so x is
// returned.
Vector3 world_axis_most_in_plane(Vector3 normal) {
  Vector3 best{};
  float best_length = -1.0f;
  for (const Vector3 axis : {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}}) {
    const Vector3 in_plane = axis - normal * dot(normal, axis);
    const float l = dot(in_plane, in_plane);
    if (l > best_length) {
      best = in_plane;
      best_length = l;
    }
  }
  return best;
}

std::optional<PlaneBasis> plane_basis_from_points(std::span<const Vector3> points) {
  if (points.empty()) return std::nullopt;
  const auto normal = polygon_unit_normal(points);
  if (!normal) return std::nullopt;
  const PlaneAxes axes = plane_axes_for_normal(*normal);
  return PlaneBasis{points.front(), axes.u, axes.v};
}

std::vector<Vector2> project_points_to_frame(std::span<const Vector3> points, const PlaneBasis& basis) {
  std::vector<Vector2> result;
  result.reserve(points.size());
  for (const Vector3& p : points) {
    const Vector3 d = p - basis.origin;
    result.push_back({fused_dot(d, basis.u), fused_dot(d, basis.v)});
  }
  return result;
}

std::optional<std::vector<Vector2>> planar_coords_of_points(std::span<const Vector3> points) {
  const auto basis = plane_basis_from_points(points);
  if (!basis) return std::nullopt;
  return project_points_to_frame(points, *basis);
}

std::optional<std::vector<Uuid>> order_vertices_by_angle(std::span<const Vertex> vertices) {
  if (vertices.empty()) return std::nullopt;
  std::vector<Vector3> positions;
  positions.reserve(vertices.size());
  Vector3 sum{};
  for (const Vertex& vertex : vertices) {
    positions.push_back(vertex.position);
    sum += vertex.position;
  }
  const Vector3 centroid = sum / static_cast<float>(vertices.size());
  const auto normal = polygon_unit_normal(positions);
  if (!normal) return std::nullopt;
  const PlaneAxes axes = plane_axes_for_normal(*normal);
  std::vector<float> angles;
  angles.reserve(vertices.size());
  for (const Vector3& p : positions) {
    const Vector3 d = p - centroid;
    // As v is the normal crossed with u, angles grow counterclockwise seen from the normal's tip,
    // starting at -pi.
    angles.push_back(std::atan2(fused_dot(d, axes.v), fused_dot(d, axes.u)));
  }
  std::vector<std::size_t> order(vertices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indices are sorted, not vertices, and stability keeps vertices of equal angle in their listed
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_order_less(angles[a], angles[b]); });
  std::vector<Uuid> ids;
  ids.reserve(order.size());
  for (const std::size_t i : order) ids.push_back(vertices[i].id);
  return ids;
}

}  // namespace rulka
