#pragma once
// Extrude in edge mode: boundary edges grow a strip of quads outward.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Each selected boundary edge gets a quad continuing the surface by
// `distance` along extrude_vertex_directions; neighbouring edges share the
// new corners. Each quad faces the side of its edge's face (or away from the
// mesh centroid when that face has no normal), has the default quad UVs and
// no material. Source elements keep their ids and creases; the new vertices
// follow the source vertices and the quads the source faces. The result
// holds the new border edges (between two copies). Nothing when the distance
// is not finite or at most 1e-6 in magnitude, a selected edge is not a
// boundary edge, or no quad can be made.
std::optional<MeshEditResult> extrude_edges(const Mesh& mesh, const IdSet& edge_ids, float distance);

}  // namespace rulka
