/*
 * Cuts the chosen edges in half and threads each new vertex through the faces that run along them.
 * A first pass over the edges makes one midpoint per side key, then the faces look up each of
 * their sides in that map. The halves join the edge list before sync_mesh_edges runs on the
 * rewritten faces. The result lists the ids of the new vertices; nothing comes back when no edge
 * qualifies.
 */
#include "rulka/core/modeling/split_edges.hpp"

#include "modeling/midpoints.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

using modeling_detail::middle_of;

std::optional<MeshEditResult> split_edges(const Mesh& mesh, const IdSet& edge_ids) {
  if (edge_ids.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);

  // Midpoints by side key; a later edge with the same key replaces the
  // earlier one's midpoint. `order` keeps the vertex list independent of the
  // map's iteration order.
  EdgeKeyMap<Vertex> midpoints;
  std::vector<EdgeKey> order;
  // Both edge loops use this one test, so the second finds a midpoint for every edge it accepts
  // and at() cannot throw there.
  const auto splits = [&](const Edge& edge) {
    return edge.vertex_ids.size() == 2 && edge_ids.contains(edge.id) && positions.contains(edge.vertex_ids[0]) &&
           positions.contains(edge.vertex_ids[1]);
  };
  for (const Edge& edge : mesh.edges) {
    if (!splits(edge)) continue;
    const EdgeKey key = make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]);
    const Vertex midpoint{new_uuid(), middle_of(positions.at(edge.vertex_ids[0]), positions.at(edge.vertex_ids[1]))};
    const auto [it, inserted] = midpoints.insert_or_assign(key, midpoint);
    if (inserted) order.push_back(key);
  }
  if (midpoints.empty()) return std::nullopt;

  MeshEditResult result{mesh, {}};
  Mesh& out = result.mesh;
  out.vertices.reserve(out.vertices.size() + order.size());
  for (const EdgeKey& key : order) {
    out.vertices.push_back(midpoints.at(key));
    result.element_ids.insert(midpoints.at(key).id);
  }

  for (Face& face : out.faces) {
    const std::vector<Vector2> uvs = face_corner_uvs(face);
    const std::size_t n = face.vertex_ids.size();
    std::vector<Uuid> corners;
    std::vector<Vector2> corner_uvs;
    corners.reserve(n + 2);
    corner_uvs.reserve(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
      // The wrap pairs the last corner with the first, closing the outline. A quad A B C D whose
      // side D A is split at M becomes A B C D M.
      const std::size_t j = (i + 1) % n;
      corners.push_back(face.vertex_ids[i]);
      corner_uvs.push_back(uvs[i]);
      const auto found = midpoints.find(make_edge_key(face.vertex_ids[i], face.vertex_ids[j]));
      if (found == midpoints.end()) continue;
      corners.push_back(found->second.id);
      // Corners and UVs must grow together, since both lists are read by the same index.
      corner_uvs.push_back(middle_of(uvs[i], uvs[j]));
    }
    face.vertex_ids = std::move(corners);
    face.uvs = std::move(corner_uvs);
  }

  // The halves carry the split edge's crease through the regeneration.
  for (const Edge& edge : mesh.edges) {
    if (!splits(edge)) continue;
    const Uuid& middle = midpoints.at(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1])).id;
    out.edges.push_back({new_uuid(), {edge.vertex_ids[0], middle}, edge.crease});
    out.edges.push_back({new_uuid(), {middle, edge.vertex_ids[1]}, edge.crease});
  }
  sync_mesh_edges(out);
  return result;
}

}  // namespace rulka
