/*
 * Supplies the small meshes, id sets and lookups that the modelling tests share. Tests name faces
 * by list position, and the helpers turn those positions into ids by reading the built mesh. A
 * face or edge that is found comes back as a reference or pointer into the mesh, so the mesh must
 * outlive it.
 */
#include "modeling/modeling_fixtures.hpp"

#include <gtest/gtest.h>

#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

Mesh box_mesh() { return build_box_mesh(2.0f); }

IdSet face_ids_at(const Mesh& mesh, std::initializer_list<int> indices) {
  IdSet ids;
  for (const int i : indices) ids.insert(mesh.faces.at(static_cast<std::size_t>(i)).id);
  return ids;
}

IdSet all_face_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Face& face : mesh.faces) ids.insert(face.id);
  return ids;
}

Mesh grid_mesh(int columns, int rows) {
  std::vector<Vector3> positions;
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) positions.push_back({float(i), float(j), 0});
  }
  std::vector<std::vector<int>> faces;
  const int stride = columns + 1;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      // With columns = 2 the stride is 3, so the cell i = 1, j = 1 starts at a = 4 and its quad is
      // {4, 5, 8, 7}.
      const int a = j * stride + i;
      faces.push_back({a, a + 1, a + 1 + stride, a + stride});
    }
  }
  return mesh_from_polygons(positions, faces);
}

const Face& face_with_id(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return face;
  }
  ADD_FAILURE() << "no face " << to_string(id);
  // The failure above does not stop the test, so the returned reference needs an object that
  // outlives this call.
  static const Face none;
  return none;
}

const Edge* edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == make_edge_key(a, b)) {
      return &edge;
    }
  }
  return nullptr;
}

std::vector<Vector3> corner_positions(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> corners;
  for (const Uuid& id : face.vertex_ids) corners.push_back(position_of(mesh, id));
  return corners;
}

}  // namespace rulka::test
