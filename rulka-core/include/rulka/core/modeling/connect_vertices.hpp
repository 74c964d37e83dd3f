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
// along it. Only the vertices the cuts created are then welded, onto each
// other or onto the vertex they coincide with (within `tolerance`); other
// coincident vertices of the mesh stay apart. The result holds the edges
// that now run along the segment, in a chain from one vertex to the other.
//
// Nothing when the ids are not two vertices, they lie within `tolerance` of
// each other, no face was split or cut, or no edge lies along the segment.
// The new mesh keeps the input's id; split faces keep their winding, material,
// corner UVs (face_corner_uvs) and paint.
std::optional<MeshEditResult> connect_vertices(const Mesh& mesh, const IdSet& vertex_ids, float tolerance);

}  // namespace rulka
