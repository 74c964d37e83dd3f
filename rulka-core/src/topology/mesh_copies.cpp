/*
 * Makes copies that share no vertex or face id with their source. One map from old to new vertex
 * ids is built first, and vertices, face corners and edges are all translated through it, so the
 * copy stays connected just as the source was.
 */
#include "rulka/core/topology/mesh_copies.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/topology/element_copies.hpp"

namespace rulka {

Mesh clone_mesh_with_new_ids(const Mesh& mesh) {
  const IdMap<Uuid> id_map = fresh_vertex_id_map(mesh.vertices);
  Mesh copy;
  copy.vertices.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) copy.vertices.push_back({id_map.at(vertex.id), vertex.position});
  copy.faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    // A corner naming no vertex is dropped with its UV, so the UVs stay one
    // per corner.
    const bool paired = face.uvs.size() == face.vertex_ids.size();
    std::vector<Uuid> corners;
    std::vector<Vector2> uvs;
    corners.reserve(face.vertex_ids.size());
    for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
      const auto found = id_map.find(face.vertex_ids[i]);
      if (found == id_map.end()) continue;
      corners.push_back(found->second);
      if (paired) uvs.push_back(face.uvs[i]);
    }
    // Keeps or drops whole UV lists by pairing: four corners and four UVs with one unknown corner
    // give three of each, while a list of another length is copied untouched, since its entries
    // match no particular corner.
    copy.faces.push_back(
        Face{new_uuid(), std::move(corners), face.material_id, paired ? std::move(uvs) : face.uvs, face.paint_grid});
  }
  copy.edges = remap_edges_with_fresh_ids(mesh.edges, id_map);
  copy.id = new_uuid();
  return copy;
}

// All or nothing, unlike the clone above: one unmapped corner gives nullopt. Corners a, b, c come
// back as the new ids of c, b, a, which flips the winding.
std::optional<std::vector<Uuid>> reversed_remapped_corners(std::span<const Uuid> corners, const IdMap<Uuid>& id_map) {
  std::vector<Uuid> result;
  result.reserve(corners.size());
  for (auto it = corners.rbegin(); it != corners.rend(); ++it) {
    const auto found = id_map.find(*it);
    if (found == id_map.end()) return std::nullopt;
    result.push_back(found->second);
  }
  return result;
}

}  // namespace rulka
