#pragma once
// A polygon's plane: basis, 2-D coordinates in it, and the angular order of
// loose points around their centroid.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A point and two unit directions spanning a plane; with the plane's normal
// n, u x v = n.
struct PlaneBasis {
  Vector3 origin{};
  Vector3 u{};
  Vector3 v{};
  friend constexpr bool operator==(const PlaneBasis&, const PlaneBasis&) = default;
};

struct PlaneAxes {
  Vector3 u{};
  Vector3 v{};
};

// The basis rule every plane of the mesh code follows: the auxiliary axis is
// world Y when |n.y| < 0.9, else world X; u = unit(n x aux), v = unit(n x u).
PlaneAxes plane_axes_for_normal(Vector3 normal);

// The world axis (Y, X, Z in turn) that lies most in the plane of the unit
// normal n, as it lies there: axis - n (n . axis) of the largest squared
// length, an earlier axis keeping a tie; not made unit length.
Vector3 world_axis_most_in_plane(Vector3 normal);

// Origin at the first point, axes from polygon_unit_normal by the basis
// rule; nothing for an empty list or a polygon without normal.
std::optional<PlaneBasis> plane_basis_from_points(std::span<const Vector3> points);

// Each point as ((p - origin).u, (p - origin).v) in the basis of
// plane_basis_from_points, in input order.
std::optional<std::vector<Vector2>> planar_coords_of_points(std::span<const Vector3> points);

// The 2-D points ((p - o).u, (p - o).v) of a given basis, in order.
std::vector<Vector2> project_points_to_frame(std::span<const Vector3> points, const PlaneBasis& basis);

// The vertex ids sorted by their angle around the centroid, measured in the
// plane of polygon_unit_normal of the positions in the given order:
// counter-clockwise about that normal, starting nearest -pi, equal angles in
// input order. Nothing for an empty list or a polygon without normal.
std::optional<std::vector<Uuid>> order_vertices_by_angle(std::span<const Vertex> vertices);

}  // namespace rulka
