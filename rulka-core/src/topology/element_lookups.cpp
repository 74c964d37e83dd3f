/*
 * Resolves single elements to positions, returning an empty optional when data is missing or a
 * test fails. Private helpers look up a position, find the far end of an edge key and count the
 * faces on it; the two neighbour lookups combine all three to examine an edge around a given
 * vertex.
 */
#include "rulka/core/topology/element_lookups.hpp"

#include <algorithm>
#include <cmath>

namespace rulka {
namespace {

std::optional<Vector3> position_of(const IdMap<Vector3>& positions, const Uuid& id) {
  const auto found = positions.find(id);
  if (found == positions.end()) return std::nullopt;
  return found->second;
}

std::optional<Uuid> other_end(const EdgeKey& key, const Uuid& vertex) {
  if (key.first == vertex) return key.second;
  if (key.second == vertex) return key.first;
  return std::nullopt;
}

// An unknown key counts as zero faces, so it is not taken for a boundary, which needs exactly one.
std::size_t face_count(const EdgeFaceLists& edge_faces, const EdgeKey& key) {
  const auto found = edge_faces.find(key);
  return found == edge_faces.end() ? 0 : found->second.size();
}

}  // namespace

std::optional<std::array<Vector3, 3>> fan_triangle_positions(const std::optional<Vector3>& first_corner,
                                                             const IdMap<Vector3>& positions,
                                                             std::span<const Uuid> corners, std::size_t index) {
  // Both index and index + 1 must be corners: with five corners and the first as the fan centre,
  // indices 1 to 3 give the three triangles.
  if (!first_corner || index + 1 >= corners.size()) return std::nullopt;
  const auto p = position_of(positions, corners[index]);
  const auto q = position_of(positions, corners[index + 1]);
  if (!p || !q) return std::nullopt;
  const Vector3 p0 = *first_corner;
  // The cross product's length is twice the triangle's area, so this drops slivers whose area is
  // at or below about 5e-7. The negated test drops NaN results too.
  if (!(fused_length_squared(cross(*p - p0, *q - p0)) > 1e-12f)) return std::nullopt;
  return std::array<Vector3, 3>{p0, *p, *q};
}

std::optional<EdgeEndpoints> edge_endpoints_lookup(const Edge& edge, const IdMap<Vector3>& positions) {
  if (edge.vertex_ids.size() < 2) return std::nullopt;
  const auto a = position_of(positions, edge.vertex_ids[0]);
  const auto b = position_of(positions, edge.vertex_ids[1]);
  if (!a || !b) return std::nullopt;
  return EdgeEndpoints{*a, *b, edge.crease};
}

std::optional<Vertex> find_coincident_listed_vertex(std::span<const Uuid> listed, const IdMap<Vector3>& positions,
                                                    const Vertex& query) {
  // The first listed vertex closer than 0.001 wins, even if a later one is nearer. The result
  // carries that vertex's id and position, not the query's.
  for (const Uuid& id : listed) {
    const auto p = position_of(positions, id);
    if (p && fused_length_squared(*p - query.position) < 1e-6f) return Vertex{id, *p};
  }
  return std::nullopt;
}

std::optional<Vector3> boundary_neighbour_position(const EdgeFaceLists& edge_faces, const Uuid& vertex,
                                                   const IdMap<Vector3>& positions, const EdgeKey& key) {
  if (face_count(edge_faces, key) != 1) return std::nullopt;
  const auto other = other_end(key, vertex);
  if (!other) return std::nullopt;
  return position_of(positions, *other);
}

std::optional<NeighbourSharpness> crease_neighbour_position(const Uuid& vertex, const IdMap<Vector3>& positions,
                                                            const EdgeFaceLists& edge_faces,
                                                            const EdgeKeyMap<float>& creases, const EdgeKey& key) {
  const auto other = other_end(key, vertex);
  if (!other) return std::nullopt;
  const auto p = position_of(positions, *other);
  if (!p) return std::nullopt;
  const float boundary = face_count(edge_faces, key) == 1 ? 1.0f : 0.0f;
  const auto found = creases.find(key);
  // A NaN crease is read as no crease, so it cannot end up in the sharpness.
  const float crease = found == creases.end() || std::isnan(found->second) ? 0.0f : found->second;
  // An edge with one face is at least 1.0 sharp: a crease of 0.3 is raised to 1.0 there, while 2.5
  // stays 2.5. Away from the boundary, 0.3 stays 0.3.
  const float sharpness = std::max(boundary, crease);
  if (!(sharpness > 0.0f)) return std::nullopt;
  return NeighbourSharpness{*p, sharpness};
}

}  // namespace rulka
