#pragma once
// The one weld routine: vertices within a distance of each other become one.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Walks the vertices in list order; a candidate vertex is absorbed by the
// earliest earlier candidate survivor whose squared distance to it,
// fma(dx, dx, fma(dy, dy, dz * dz)), is at most tolerance * tolerance
// (distances never chain: it is compared with survivors only; NaN never
// merges). Candidates are the ids in `candidates`, or every vertex when the
// set is empty. Survivors keep their ids, positions and order.
//
// Faces are rewritten through weld_face_through_map (collapsed runs and
// faces that lose their shape removed whole); edges are carried onto the
// survivors and regenerated, so surviving sides keep ids and creases. The
// mesh keeps its id; the result holds the survivors that absorbed another.
// Nothing when fewer than two candidates are given or nothing merged.
//
// Expected linear time: survivors are found through a hash grid of cells
// about twice the tolerance, eight cells per query.
std::optional<MeshEditResult> weld_coincident_vertices(const Mesh& mesh, const IdSet& candidates, float tolerance);

// The same mesh without the welded set, for the edits that weld as one of
// their steps and drop it.
std::optional<Mesh> weld_coincident_vertices_mesh(const Mesh& mesh, const IdSet& candidates, float tolerance);

}  // namespace rulka
