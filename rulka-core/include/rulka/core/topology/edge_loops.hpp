#pragma once
// Edge loops: whether edges close into loops, the loop through selected
// edges, and the vertex-mode loop.
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Edge id -> the first edge with that id.
IdMap<const Edge*> index_edges_by_id(std::span<const Edge> edges);

// True when the set holds at least three ids, each naming an edge with
// exactly two vertex ids, and every vertex of those edges is used by exactly
// two of them (several disjoint loops pass).
bool edges_form_closed_loops(const IdSet& edge_ids, const IdMap<const Edge*>& edges_by_id);

// The longest edge loop through one of the selected edges (those of the mesh
// with exactly two vertex ids; the earliest in edge order on a tie). An
// edge's loop is its planar loop when that closes: the edges connected to it
// within 0.001 of an axis-aligned plane through it (preferring a closed
// candidate, then more edges, then x over y over z); otherwise the edges
// walked from both of its ends (walk_edge_loop) together with it. Empty when
// no edge is selected. Near linear in the mesh: every map is built once and
// each distinct plane is gathered once.
IdSet find_edge_loop(const Mesh& mesh, const IdSet& selected_edge_ids);

// The vertex-mode loop: the vertices of find_edge_loop of the edges joining
// two selected vertices (or, for one selected vertex, of every edge at it).
// The selection unchanged when there are no such edges or the loop has no
// vertex; empty for an empty selection.
IdSet collect_vertex_edge_loop(const Mesh& mesh, const IdSet& selected_vertex_ids);

}  // namespace rulka
