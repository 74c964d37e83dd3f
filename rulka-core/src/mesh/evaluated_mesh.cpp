#include "rulka/core/mesh/evaluated_mesh.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

Mesh evaluate_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  Mesh result;
  if (!hidden_faces.empty()) {
    result.id = new_uuid();
    result.vertices = mesh.vertices;
    for (const Face& face : mesh.faces) {
      if (!hidden_faces.contains(face.id)) result.faces.push_back(face);
    }
    sync_mesh_edges(result);
  } else {
    result = mesh;
  }
  // The subdivision preview belongs to the mesh evaluation of the
  // construction module; until it lands every level draws the cage.
  (void)level;
  return result;
}

}  // namespace rulka
