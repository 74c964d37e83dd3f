#pragma once
// Joining two vertices of a mesh by a straight edge.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Connects the two vertices named by `vertex_ids` (exactly two ids, each on
// exactly one vertex of the mesh). Already joined by an edge: an unchanged
// copy and that edge. Otherwise every face holding both as corners is split
// along the diagonal between them, and every face whose plane holds both
// (within max(10 * tolerance, 0.001)) and that the segment crosses is cut
// along it. Each crossing vertex is also threaded into the other faces along
// its side, so the next face along the segment reuses it and no face keeps a
// T-junction; no positional weld runs, so coincident but unrelated vertices
// (another shell, a UV seam) stay apart. The result holds the edges that now
// run along the segment, in a chain from one vertex to the other.
//
// Nothing when the ids are not two vertices, they lie within `tolerance` of
// each other, no face was split or cut, or the edges along the segment do
// not reach from one vertex to the other (a broken chain is refused rather
// than reported as a connection).
// The new mesh keeps the input's id; split faces keep their winding, material,
// corner UVs (face_corner_uvs) and paint.
std::optional<MeshEditResult> connect_vertices(const Mesh& mesh, const IdSet& vertex_ids, float tolerance);

}  // namespace rulka
