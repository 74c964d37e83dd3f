#pragma once
// Taking out faces that cannot form a proper polygon.
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Inserts into `out` the id of every face, in list order, that is in `scope`
// (every face when `scope` is null; none for an empty scope) and fails the
// polygon test, checked in this order: fewer than 3 corners; a vertex named
// twice anywhere in the cycle; a corner naming no vertex; no
// polygon_unit_normal. Of two vertices with one id, the later one's position
// counts. Linear in the number of corners.
void collect_degenerate_faces(std::span<const Face> faces, const IdSet* scope, std::span<const Vertex> vertices,
                              IdSet& out);

// The mesh without the degenerate faces in scope (the others keep their
// order), with edges regenerated so surviving sides keep their ids and
// creases; vertices stay even when no face uses them any more. The result
// holds the removed face ids. Nothing when no face qualifies.
std::optional<MeshEditResult> remove_degenerate_faces(const Mesh& mesh, const IdSet* scope = nullptr);

}  // namespace rulka
