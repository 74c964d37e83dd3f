#pragma once
// Turning the points of boolean cuts and bevels into vertices, and cleaning
// up cut polygons.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"

namespace rulka {

// A 2-D point on the 1e-4 grid of a cutting plane.
struct PlanePointKey {
  std::int64_t x = 0, y = 0;
  friend constexpr bool operator==(const PlanePointKey&, const PlanePointKey&) = default;
};
struct PlanePointKeyHash {
  std::size_t operator()(const PlanePointKey& key) const noexcept;
};
using PlanePointKeyMap = std::unordered_map<PlanePointKey, Uuid, PlanePointKeyHash>;

// Each coordinate times 10000, rounded half away from zero, saturated (NaN
// as 0).
PlanePointKey plane_point_key(Vector2 point);

// For each point in order: the vertex already keyed at its grid point, or a
// new vertex at origin + x u + y v of the frame, appended to `vertices` and
// keyed. Points closer than the grid can share a vertex.
std::vector<Uuid> plane_points_to_vertex_ids(std::vector<Vector2> points, const PlaneBasis& frame,
                                             PlanePointKeyMap& keys, std::vector<Vertex>& vertices);

// Each polygon without points within 1e-4 of the point kept before them (and
// without a last point within 1e-4 of the first); only polygons with more
// than 2 points left are kept, in order.
std::vector<std::vector<Vector3>> clean_cut_polygons(const std::vector<std::vector<Vector3>>& polygons);

// For each point in order, the first vertex of the list within 1e-4 of it, or
// a new vertex at the point appended to the list (later points can match it).
std::vector<Uuid> points_to_nearby_vertex_ids(std::span<const Vector3> points, std::vector<Vertex>& vertices);

// A new vertex per point, appended to `vertices` and entered in `positions`;
// the ids in point order.
std::vector<Uuid> make_registered_vertices(std::span<const Vector3> points, std::vector<Vertex>& vertices,
                                           IdMap<Vector3>& positions);

}  // namespace rulka
