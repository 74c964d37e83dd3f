#pragma once
// Relax: one smoothing pass towards the average of each vertex's neighbours.
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Face id -> polygon_unit_normal of its corners, for each listed face in the
// set whose corners all have positions and a normal.
IdMap<Vector3> collect_face_normals(std::span<const Face> faces, const IdSet& face_ids,
                                    const IdMap<Vector3>& positions);

// Each chosen vertex moves `strength` (clamped to [0, 1]) of the way to the
// mean of the vertices it shares a face side with; vertices on the open
// boundary (a side used by one face) stay. Faces the move turns over are
// re-wound (corners and UVs), and then the edges regenerated. The result
// holds the vertices that moved more than 1e-4. Nothing when the strength is
// 0 or less (or not a number), no id names a vertex, or nothing moves.
std::optional<MeshEditResult> relax_vertex_positions(const Mesh& mesh, const IdSet& vertex_ids, float strength);

}  // namespace rulka
