#include "rulka/core/modeling/extract_faces.hpp"

#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/topology/element_copies.hpp"

namespace rulka {

std::optional<Mesh> extract_selected_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty()) return std::nullopt;
  std::vector<const Face*> selected;
  IdSet used;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    selected.push_back(&face);
    used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  }
  if (selected.empty()) return std::nullopt;

  // Fresh ids in vertex-list order, so the copy's ids follow the source's.
  IdMap<Uuid> id_map;
  id_map.reserve(used.size());
  for (const Vertex& vertex : mesh.vertices) {
    if (used.contains(vertex.id)) id_map.insert_or_assign(vertex.id, new_uuid());
  }
  Mesh copy;
  for (const Vertex& vertex : mesh.vertices) {
    if (used.contains(vertex.id)) copy.vertices.push_back({id_map.at(vertex.id), vertex.position});
  }
  for (const Face* face : selected) {
    if (auto moved = remap_face_to_new_vertices(*face, id_map)) copy.faces.push_back(std::move(*moved));
  }
  if (copy.vertices.empty() || copy.faces.empty()) return std::nullopt;
  copy.id = new_uuid();
  // Copied edges lend their creases to the copied sides; the rest fall away.
  copy.edges = remap_edges_with_fresh_ids(mesh.edges, id_map);
  sync_mesh_edges(copy);
  return copy;
}

}  // namespace rulka
