#pragma once
// Edge-mode grow and shrink, and the boundary of a face selection.
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The selected edges and every edge that shares a vertex with one of them.
IdSet grow_component_selection(const Mesh& mesh, const IdSet& edge_ids);

// The selected edges both of whose ends are shared with another selected edge
// (free ends of chains drop out; closed loops stay).
IdSet shrink_component_selection(const Mesh& mesh, const IdSet& edge_ids);

// The edges on the outline of the selected faces: sides that exactly one
// selected face uses and that have an edge record.
IdSet find_boundary_edges(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
