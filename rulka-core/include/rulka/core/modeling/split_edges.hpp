#pragma once
// Inserting a vertex at the middle of selected edges.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// A midpoint vertex on every selected two-ended edge whose ends have
// positions, threaded into the corner cycle of every face that uses the edge
// (UVs: face_corner_uvs, a midpoint taking the middle of its two corners').
// Faces keep their ids, materials and paint grids; the halves of a split edge
// keep its crease. Vertices: the source ones, then the midpoints. The result
// holds the midpoint ids. Nothing when no selected edge could be split.
std::optional<MeshEditResult> split_edges(const Mesh& mesh, const IdSet& edge_ids);

}  // namespace rulka
