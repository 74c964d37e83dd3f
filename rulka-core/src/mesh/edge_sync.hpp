#pragma once
// Edge regeneration with the old edges read from elsewhere.
#include <span>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The same edges as `mesh.edges = old_edges; sync_mesh_edges(mesh);`, without
// copying the old edges that no side keeps. For an edit that builds a new
// mesh from a source whose edges it would otherwise copy first.
void sync_mesh_edges_from(Mesh& mesh, std::span<const Edge> old_edges);

}  // namespace rulka
