#include "command_fixtures.hpp"

namespace rulka::test {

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
  for (std::size_t f = 0; f + 1 < object.mesh.faces.size(); ++f) {
    std::vector<int> corners;
    for (const Uuid& corner : object.mesh.faces[f].vertex_ids) {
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
  object.mesh =
      mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
                         {{0, 1, 2, 3}, {4, 5, 6, 7}});
  return object;
}

}  // namespace rulka::test
