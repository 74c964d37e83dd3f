#pragma once
// Fill for a bare set of vertices: one new face through all of them.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// One face through the given vertices, ordered by angle about their centroid
// in the plane of their polygon normal (taken in vertex-list order), with the
// circle layout of corner coordinates for every corner count. The result
// keeps the mesh id, appends the face and re-derives the edges; its
// `element_ids` holds the new face's id. Nothing for 2 vertices or fewer, an
// id that names no vertex, collinear positions, or when some face already
// has exactly this vertex set. No planarity or convexity test is made.
std::optional<MeshEditResult> fill_boundary(const Mesh& mesh, const IdSet& vertex_ids);

}  // namespace rulka
