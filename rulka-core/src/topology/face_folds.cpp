/*
 * Describes face sides that have a single use and records which faces have a computable normal.
 */
#include "rulka/core/topology/face_folds.hpp"

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

std::optional<OpenSide> ordered_edge_key_lookup(const Face& face, const EdgeKeyMap<std::uint64_t>& edge_uses,
                                                std::size_t index, const Uuid& corner_id) {
  const std::size_t n = face.vertex_ids.size();
  if (index >= n) return std::nullopt;
  const Uuid& next = face.vertex_ids[(index + 1) % n];
  // The key is built from corner_id as passed, so it must be the id stored at index for the right
  // side to be looked up.
  const auto found = edge_uses.find(make_edge_key(corner_id, next));
  if (found == edge_uses.end() || found->second != 1) return std::nullopt;
  return OpenSide{corner_id, next, face.material_id};
}

void faces_with_normals(std::span<const Face> faces, const IdMap<Vector3>& positions, std::set<std::size_t>& indices) {
  for (std::size_t k = 0; k < faces.size(); ++k) {
    const auto corners = resolve_face_positions(faces[k], positions);
    // Indices are added without clearing the set, so entries from earlier calls remain.
    if (corners && polygon_unit_normal(*corners)) indices.insert(k);
  }
}

}  // namespace rulka
