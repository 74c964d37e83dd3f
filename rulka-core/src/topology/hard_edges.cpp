/*
 * Finds a mesh's hard edges and open edges by building lookup tables from its lists and handing
 * them to shared helpers, which make the actual choice.
 */
#include "rulka/core/topology/hard_edges.hpp"

#include <cmath>

#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"

namespace rulka {

IdSet find_hard_edges(const Mesh& mesh, float angle_degrees) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const EdgeKeyMap<Uuid> edge_index = index_edges_by_vertex_pair(mesh.edges);
  const IdMap<Vector3> normals = face_normals_by_id(mesh.faces, positions);
  EdgeKeyMap<std::vector<Uuid>> edge_faces;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) edge_faces[key].push_back(face.id);
  }
  // The helper compares dot products of normals, so the angle becomes a cosine: 60 degrees gives
  // about 0.5, and normals further apart fall below it.
  const float threshold = std::cos(angle_degrees * 0.017453292f);
  return hard_edge_ids(std::move(edge_faces), normals, threshold, edge_index);
}

IdSet find_open_edges(const Mesh& mesh) {
  IdSet open;
  collect_open_edge_ids(count_edge_face_uses(mesh.faces), index_edges_by_vertex_pair(mesh.edges), open);
  return open;
}

}  // namespace rulka
