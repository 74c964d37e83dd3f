#pragma once
// The vertex position map every mesh routine looks corners up in.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Vertex id -> position over the list; of two vertices with one id, the later
// one's position.
IdMap<Vector3> index_vertex_positions(std::span<const Vertex> vertices);

// The positions of the listed ids in order, or nothing when any id has none.
std::optional<std::vector<Vector3>> collect_vertex_positions(std::span<const Uuid> ids,
                                                             const IdMap<Vector3>& positions);

// The positions of a face's corners in corner order, or nothing when any
// corner has none.
std::optional<std::vector<Vector3>> resolve_face_positions(const Face& face, const IdMap<Vector3>& positions);

// The positions of the ids that have one, in order; the others are skipped.
std::vector<Vector3> known_positions_of_ids(std::span<const Uuid> ids, const IdMap<Vector3>& positions);

}  // namespace rulka
