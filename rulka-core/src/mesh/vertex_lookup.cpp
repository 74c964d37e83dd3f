/*
 * Builds a table from vertex id to position, then turns lists of ids into positions, either all or
 * nothing or with unknown ids left out.
 */
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

IdMap<Vector3> index_vertex_positions(std::span<const Vertex> vertices) {
  IdMap<Vector3> positions;
  positions.reserve(vertices.size());
  add_vertex_positions(positions, vertices);
  return positions;
}

void add_vertex_positions(IdMap<Vector3>& positions, std::span<const Vertex> vertices) {
  // A repeated id, here or already in the table, takes the latest position.
  for (const Vertex& vertex : vertices) positions.insert_or_assign(vertex.id, vertex.position);
}

std::optional<std::vector<Vector3>> collect_vertex_positions(std::span<const Uuid> ids,
                                                             const IdMap<Vector3>& positions) {
  std::vector<Vector3> result;
  result.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto found = positions.find(id);
    // One unknown id drops the whole result; an empty id list still gives an empty vector, not
    // nullopt.
    if (found == positions.end()) return std::nullopt;
    result.push_back(found->second);
  }
  return result;
}

std::optional<std::vector<Vector3>> resolve_face_positions(const Face& face, const IdMap<Vector3>& positions) {
  return collect_vertex_positions(face.vertex_ids, positions);
}

std::vector<Vector3> known_positions_of_ids(std::span<const Uuid> ids, const IdMap<Vector3>& positions) {
  std::vector<Vector3> result;
  result.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto found = positions.find(id);
    // Skipping shifts later entries: for ids a, b, c with b unknown, c's position lands at index
    // 1.
    if (found != positions.end()) result.push_back(found->second);
  }
  return result;
}

}  // namespace rulka
