/*
 * Copies an object's mesh, on request moving its vertices by the object's own transform and pivot;
 * parents are not applied, so a child lands in its parent's space.
 */
#include "rulka/core/scene/world_space_mesh.hpp"

#include "rulka/core/geometry/affine.hpp"

namespace rulka {

Mesh world_space_object_mesh(const SceneObject& object) {
  Mesh mesh = object.mesh;
  for (Vertex& vertex : mesh.vertices) {
    vertex.position = local_to_parent_point(object.transform, object.pivot, vertex.position);
  }
  return mesh;
}

Mesh mesh_in_world_space_if(const SceneObject& object, bool bake) {
  return bake ? world_space_object_mesh(object) : object.mesh;
}

}  // namespace rulka
