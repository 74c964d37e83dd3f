/*
 * Wraps a mesh in a scene object and scans meshes for ids, so a test can name a vertex or face by
 * where it lies instead of by a generated id.
 */
#include "fixtures.hpp"

#include <gtest/gtest.h>

namespace rulka::test {

SceneObject object_with_mesh(const Uuid& id, Mesh mesh) {
  SceneObject object;
  object.id = id;
  object.name = "Object";
  object.mesh = std::move(mesh);
  return object;
}

IdSet all_vertex_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Vertex& v : mesh.vertices) ids.insert(v.id);
  return ids;
}

IdSet all_edge_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Edge& e : mesh.edges) ids.insert(e.id);
  return ids;
}

IdSet all_faces_of(const Mesh& mesh) {
  IdSet ids;
  for (const Face& f : mesh.faces) ids.insert(f.id);
  return ids;
}

Uuid vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& v : mesh.vertices) {
    if (v.position == position) return v.id;
  }
  // ADD_FAILURE records the failure without leaving the function, so the caller goes on with a
  // default id.
  ADD_FAILURE() << "no vertex at " << position.x << ", " << position.y << ", " << position.z;
  return {};
}

Uuid face_on_plane(const Mesh& mesh, int axis, float value) {
  for (const Face& face : mesh.faces) {
    // Starts true and can only be cleared, so one corner off the plane rules the face out; a
    // corner id with no vertex in the mesh has no say.
    bool on = true;
    for (const Uuid& id : face.vertex_ids) {
      for (const Vertex& v : mesh.vertices) {
        if (v.id != id) continue;
        const float c = axis == 0 ? v.position.x : axis == 1 ? v.position.y : v.position.z;
        on = on && c == value;
      }
    }
    if (on) return face.id;
  }
  ADD_FAILURE() << "no face on plane " << axis << " = " << value;
  return {};
}

}  // namespace rulka::test
