/*
 * Grows and shrinks an edge selection by one step through shared vertices, and finds the border of
 * a face selection. Each works in two stages, first gathering per-vertex or per-side facts over
 * the whole mesh, then choosing edges from them.
 */
#include "rulka/core/modeling/selection_growth.hpp"

#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"

namespace rulka {

IdSet grow_component_selection(const Mesh& mesh, const IdSet& edge_ids) {
  IdSet grown;
  if (edge_ids.empty()) return grown;
  IdSet touched;
  for (const Edge& edge : mesh.edges) {
    if (edge_ids.contains(edge.id)) touched.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
  }
  // Selected edges touch their own vertices, so they are in the result too.
  for (const Edge& edge : mesh.edges) {
    for (const Uuid& vertex : edge.vertex_ids) {
      if (touched.contains(vertex)) {
        grown.insert(edge.id);
        break;
      }
    }
  }
  return grown;
}

IdSet shrink_component_selection(const Mesh& mesh, const IdSet& edge_ids) {
  IdSet kept;
  if (edge_ids.empty()) return kept;
  IdMap<std::uint32_t> incidence;
  for (const Edge& edge : mesh.edges) {
    if (!edge_ids.contains(edge.id)) continue;
    for (const Uuid& vertex : edge.vertex_ids) ++incidence[vertex];
  }
  for (const Edge& edge : mesh.edges) {
    if (!edge_ids.contains(edge.id)) continue;
    bool inner = true;
    // An edge stays only if each end meets another selected edge. In an open path of three edges
    // only the middle one survives, while a closed loop keeps them all.
    for (const Uuid& vertex : edge.vertex_ids) inner = inner && incidence[vertex] >= 2;
    if (inner) kept.insert(edge.id);
  }
  return kept;
}

IdSet find_boundary_edges(const Mesh& mesh, const IdSet& face_ids) {
  IdSet boundary;
  EdgeKeyMap<std::uint64_t> counts;
  bool any = false;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    any = true;
    if (face.vertex_ids.size() < 2) continue;
    // Only chosen faces are counted, so a side shared with an unchosen face counts once, like one
    // on the mesh's open border.
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) ++counts[key];
  }
  if (!any) return boundary;
  collect_open_edge_ids(std::move(counts), index_edges_by_vertex_pair(mesh.edges), boundary);
  return boundary;
}

}  // namespace rulka
