#pragma once
// The vertex position map every mesh routine looks corners up in.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Vertex id -> position over the list. Every id -> position map of a mesh is
// made here, so all of them read a mesh alike. A validated mesh has no
// repeated vertex ids; a damaged one that repeats an id gets the position of
// the later vertex with that id.
IdMap<Vector3> index_vertex_positions(std::span<const Vertex> vertices);

// Adds the listed vertices to `positions` by the same rule: a listed id that
// is already there, or listed again, takes the later position.
void add_vertex_positions(IdMap<Vector3>& positions, std::span<const Vertex> vertices);

// The positions of the listed ids in order, or nothing when any id has none.
std::optional<std::vector<Vector3>> collect_vertex_positions(std::span<const Uuid> ids,
                                                             const IdMap<Vector3>& positions);

// The positions of a face's corners in corner order, or nothing when any
// corner has none.
std::optional<std::vector<Vector3>> resolve_face_positions(const Face& face, const IdMap<Vector3>& positions);

// The positions of the ids that have one, in order; the others are skipped.
std::vector<Vector3> known_positions_of_ids(std::span<const Uuid> ids, const IdMap<Vector3>& positions);

}  // namespace rulka
