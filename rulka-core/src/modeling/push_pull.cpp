/*
 * Moves the chosen faces of a copied mesh along their normals, outward for a positive distance and
 * inward for a negative one. Corners, normals and the centroid are read from the input mesh, so
 * moves already made do not affect the faces that follow.
 */
#include "rulka/core/modeling/push_pull.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"

namespace rulka {

std::optional<MeshEditResult> push_pull_faces(const Mesh& mesh, const IdSet& face_ids, float distance) {
  if (distance == 0.0f || !std::isfinite(distance) || face_ids.empty() || mesh.vertices.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const Vector3 centroid = mesh_centroid(mesh.vertices);
  // The first vertex of the list with each id is the one that moves.
  IdMap<std::size_t> first_index;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) first_index.try_emplace(mesh.vertices[i].id, i);

  MeshEditResult result{clone_mesh(mesh), {}};
  IdSet moved;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    const auto corners = resolve_face_positions(face, positions);
    if (!corners || corners->size() < 3) continue;
    const auto normal = polygon_unit_normal(*corners);
    if (!normal) continue;
    Vector3 sum{};
    for (const Vector3& p : *corners) sum += p;
    const Vector3 centre = sum / static_cast<float>(corners->size());
    // Outward is judged from the mesh centroid, whatever the winding: with the centroid at 0, a
    // face at x = 1 with normal -x is turned to +x.
    const Vector3 direction = dot(*normal, centre - centroid) < 0.0f ? -*normal : *normal;
    for (const Uuid& id : face.vertex_ids) {
      // A vertex shared by chosen faces moves once, in the direction of whichever face comes first
      // in the mesh.
      if (!moved.insert(id).second) continue;
      result.mesh.vertices[first_index.at(id)].position += direction * distance;
    }
    result.element_ids.insert(face.id);
  }
  if (result.element_ids.empty()) return std::nullopt;
  return result;
}

}  // namespace rulka
