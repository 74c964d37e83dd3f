/*
 * Builds documents of numbered cubes, copies the parts of a document that tests compare, and finds
 * faces and vertices by exact position.
 */
#include "tool_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rulka::test {

Document cubes_document(std::size_t count, float size) {
  std::vector<SceneObject> objects;
  for (std::size_t i = 1; i <= count; ++i) {
    objects.push_back(edit_test_object(id_of(i), "Cube " + std::to_string(i), size));
  }
  return document_with_objects(std::move(objects));
}

DocumentState state_of(const Document& document) {
  // The values fill DocumentState by position, so their order must follow its fields.
  return {document.model,    document.selection,           document.undo_stack, document.redo_stack,
          document.revision, document.last_coalescing_key, document.active_tool};
}

Uuid face_at(const Mesh& mesh, int axis, float coordinate) {
  for (const Face& face : mesh.faces) {
    bool all = true;
    for (const Uuid& corner : face.vertex_ids) {
      const Vector3 p = position_of(mesh, corner);
      const float value = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      // Exact comparison: a corner that is off by a rounding error does not match.
      all = all && value == coordinate;
    }
    if (all) return face.id;
  }
  // Marks the test as failed but lets it run on, so the caller receives a default id.
  ADD_FAILURE() << "no face at " << coordinate << " on axis " << axis;
  return Uuid{};
}

Uuid vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& vertex : mesh.vertices) {
    if (vertex.position == position) return vertex.id;
  }
  ADD_FAILURE() << "no vertex at " << position.x << ", " << position.y << ", " << position.z;
  return Uuid{};
}

}  // namespace rulka::test
