#pragma once
// Merge in vertex, edge and face mode: collapsing vertices into one, and
// replacing a patch of faces by one face along its outline.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A merged mesh and the element the command selects afterwards.
struct MergeResult {
  Mesh mesh;
  Uuid element_id;
};

// Collapses the selected vertices into the target: `hint` when it is
// selected, else the first selected vertex in list order. With `to_center`
// the target moves to the mean of the selected positions. Faces using a
// selected vertex keep the first occurrence of each vertex (with its UV) and
// are removed when they lose their shape (fewer than 3 corners, no normal);
// faces away from the selection are left as they are. Edges follow their
// ends onto the target, so surviving sides keep their ids and creases. The
// result names the target. Nothing for fewer than 2 ids or an id naming no
// vertex.
std::optional<MergeResult> merge_vertices(const Mesh& mesh, const IdSet& vertex_ids, const std::optional<Uuid>& hint,
                                          bool to_center);

// The faces along the selected edges merged into one with merge_faces
// (tidy). Nothing for an empty set, an id naming no edge, or fewer than two
// faces along the edges.
std::optional<MergeResult> merge_edges(const Mesh& mesh, const IdSet& edge_ids);

// One face (fresh id, circle-layout UVs, the first selected face's material,
// no paint) in place of the selected faces, bounded by their outline and
// facing the way they face on average; it goes at the end of the face list.
// With `tidy`, straight-through outline corners are dropped and vertices of
// the selected faces that no face uses any more leave the vertex list. The
// result names the new face. Nothing unless the faces are at least two, all
// placed with normals, and their outline is one simple closed loop (no
// holes, separate patches or patches touching at a corner).
std::optional<MergeResult> merge_faces(const Mesh& mesh, const IdSet& face_ids, bool tidy);

}  // namespace rulka
