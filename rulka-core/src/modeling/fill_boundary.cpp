/*
 * Closes an outline given as a set of vertices: puts them in order by angle, adds one face over
 * them and syncs the edges, unless a face already has the same corners.
 */
#include "rulka/core/modeling/fill_boundary.hpp"

#include <algorithm>

#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

std::optional<MeshEditResult> fill_boundary(const Mesh& mesh, const IdSet& vertex_ids) {
  if (vertex_ids.size() <= 2) return std::nullopt;
  std::vector<Vertex> chosen;
  for (const Vertex& vertex : mesh.vertices) {
    if (vertex_ids.contains(vertex.id)) chosen.push_back(vertex);
  }
  // A differing count means that an id is missing from the mesh or borne by more than one vertex.
  if (chosen.size() != vertex_ids.size()) return std::nullopt;
  auto ordered = order_vertices_by_angle(chosen);
  if (!ordered) return std::nullopt;
  const IdSet members(ordered->begin(), ordered->end());
  for (const Face& face : mesh.faces) {
    const IdSet distinct(face.vertex_ids.begin(), face.vertex_ids.end());
    // Sets are compared, so an existing face (c, b, a) also blocks filling a, b, c.
    if (distinct.size() == members.size() &&
        std::ranges::all_of(distinct, [&](const Uuid& id) { return members.contains(id); })) {
      return std::nullopt;
    }
  }
  MeshEditResult result{mesh, {}};
  Face face = new_face_polygon_uvs(std::move(*ordered));
  result.element_ids.insert(face.id);
  result.mesh.faces.push_back(std::move(face));
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
