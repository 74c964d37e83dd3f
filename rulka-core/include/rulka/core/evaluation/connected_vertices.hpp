#pragma once
// The vertex-mode Select Connected query.
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Every start id, and every vertex reachable from one of them along edges
// with exactly two vertex ids (edges with another count join nothing). An
// empty start set gives an empty set. The result is the same whatever order
// the start set yields its members in.
IdSet collect_connected_vertices(const Mesh& mesh, const IdSet& start_vertex_ids);

}  // namespace rulka
