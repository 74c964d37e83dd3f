/*
 * Supplies the command tests with small objects, sets of element ids, lookups by geometry and a
 * check on command outcomes. The object builders start from edit_test_object and swap in a mesh
 * made from positions and corner indices, or wrap a mesh the caller hands over. A lookup that
 * finds nothing records a test failure and returns a default id, so the calling test runs on but
 * is still reported as failed.
 */
#include "command_fixtures.hpp"

#include <gtest/gtest.h>

namespace rulka::test {

// Sides are recognised by corner ids, not positions: the first pair in face order with exactly two
// ids in common wins. Coincident but separate vertices, as in split_sheet_object, do not count as
// shared.
std::pair<Uuid, Uuid> adjacent_face_pair(const SceneObject& object) {
  const std::vector<Face>& faces = object.mesh.faces;
  for (std::size_t a = 0; a < faces.size(); ++a) {
    for (std::size_t b = a + 1; b < faces.size(); ++b) {
      int shared = 0;
      for (const Uuid& corner : faces[a].vertex_ids) {
        for (const Uuid& other : faces[b].vertex_ids) shared += corner == other ? 1 : 0;
      }
      if (shared == 2) return {faces[a].id, faces[b].id};
    }
  }
  ADD_FAILURE() << "no adjacent faces";
  return {};
}

SceneObject open_box_object(const Uuid& id, std::string name) {
  SceneObject object = edit_test_object(id, std::move(name));
  std::vector<Vector3> positions;
  for (const Vertex& vertex : object.mesh.vertices) positions.push_back(vertex.position);
  std::vector<std::vector<int>> faces;
  // Writing the bound as f + 1 drops the last face and also avoids wrapping below zero on a mesh
  // without faces.
  for (std::size_t f = 0; f + 1 < object.mesh.faces.size(); ++f) {
    std::vector<int> corners;
    for (const Uuid& corner : object.mesh.faces[f].vertex_ids) {
      // mesh_from_polygons takes corner indices, so each corner id is turned back into its place
      // in the vertex list.
      for (std::size_t v = 0; v < object.mesh.vertices.size(); ++v) {
        if (object.mesh.vertices[v].id == corner) corners.push_back(static_cast<int>(v));
      }
    }
    faces.push_back(corners);
  }
  object.mesh = mesh_from_polygons(positions, faces);
  return object;
}

SceneObject split_sheet_object(const Uuid& id, std::string name) {
  SceneObject object = edit_test_object(id, std::move(name));
  // Vertices 1 and 4 both lie at (1, 0, 0), and 2 and 7 at (1, 1, 0), so the quads touch without
  // sharing an id.
  object.mesh =
      mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
                         {{0, 1, 2, 3}, {4, 5, 6, 7}});
  return object;
}

IdSet first_face_ids(const SceneObject& object, std::size_t count) {
  IdSet ids;
  for (std::size_t i = 0; i < count && i < object.mesh.faces.size(); ++i) ids.insert(object.mesh.faces[i].id);
  return ids;
}

::testing::AssertionResult outcome_is(const EditOutcome& outcome, bool changed) {
  // The error case has to come first, because reading changed needs an outcome that holds a value.
  if (!outcome) {
    return ::testing::AssertionFailure() << "failed: " << command_failure_text(outcome.error());
  }
  if (outcome->changed != changed) return ::testing::AssertionFailure() << "changed is " << outcome->changed;
  return ::testing::AssertionSuccess();
}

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

// Where several vertices coincide, the first in mesh order is returned.
Uuid vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& v : mesh.vertices) {
    if (v.position == position) return v.id;
  }
  ADD_FAILURE() << "no vertex at " << position.x << ", " << position.y << ", " << position.z;
  return {};
}

// Axis 0 is x, 1 is y and any other value is z. The comparison is exact, with no tolerance, so
// value must equal the stored coordinates.
Uuid face_on_plane(const Mesh& mesh, int axis, float value) {
  for (const Face& face : mesh.faces) {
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
