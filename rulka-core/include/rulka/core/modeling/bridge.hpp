#pragma once
// Bridge: join two selected edges by a quad, or two selected faces by a tube
// of quads.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Exactly two selected edges of the mesh, (a, b) and (c, d), sharing no
// vertex: one quad (a, b, d, c), or (a, b, c, d) when that scores strictly
// lower by quad_bridge_cost, wound against the faces beside the two edges
// (when those agree; otherwise turned to face away from the centroid of all
// vertices); default quad UVs. The result keeps the mesh id, appends the face
// and re-derives the edges; `element_ids` holds the new face's id. Nothing
// when the selection does not fit.
std::optional<MeshEditResult> bridge_edges(const Mesh& mesh, const IdSet& edge_ids);

// Exactly two selected faces with the same corner count (3 or more) and no
// shared vertex: both are removed and their rims joined by one quad per
// corner, the second rim reversed and rotated so that its corners meet the
// first's. The quads run along each rim as its face did, so a consistently
// wound mesh stays consistently wound; each takes the first face's material,
// else the second's.
// `element_ids` holds the quads' ids. Nothing when the selection does not
// fit or a position is missing.
std::optional<MeshEditResult> bridge_face_loops(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
