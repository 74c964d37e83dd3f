/*
 * Supplies lookups, id sets, counts and simple meshes for tests that edit a mesh and then inspect
 * the result. The single-item lookups return null when nothing matches, so a test can also assert
 * that something is gone. Their pointers lead into the mesh's own lists and stay valid only while
 * those lists are unchanged.
 */
#include "modeling/repair_knife_symmetry/fixtures.hpp"

#include "support/mesh_fixtures.hpp"

namespace rulka::test {

const Face* find_face(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

const Edge* find_edge(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == make_edge_key(a, b)) {
      return &edge;
    }
  }
  return nullptr;
}

const Vertex* vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& vertex : mesh.vertices) {
    // The comparison is exact, so the position must be one the mesh holds without rounding.
    if (vertex.position == position) return &vertex;
  }
  return nullptr;
}

std::vector<Vector3> face_positions(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> out;
  // An id with no vertex is skipped, so the result can be shorter than the face's own list;
  // otherwise it keeps the face's order.
  for (const Uuid& id : face.vertex_ids) {
    for (const Vertex& vertex : mesh.vertices) {
      if (vertex.id == id) {
        out.push_back(vertex.position);
        break;
      }
    }
  }
  return out;
}

IdSet face_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Face& face : mesh.faces) ids.insert(face.id);
  return ids;
}

IdSet face_ids(const Mesh& mesh, const std::vector<int>& positions) {
  IdSet ids;
  for (const int i : positions) ids.insert(mesh.faces.at(static_cast<std::size_t>(i)).id);
  return ids;
}

std::size_t unused_vertex_count(const Mesh& mesh) {
  IdSet used;
  for (const Face& face : mesh.faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  std::size_t count = 0;
  // Only faces count as use: a vertex that is named by an edge alone is still counted here.
  for (const Vertex& vertex : mesh.vertices) count += used.contains(vertex.id) ? 0 : 1;
  return count;
}

Mesh flat_grid(int columns, int rows) {
  std::vector<Vector3> positions;
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) positions.push_back({static_cast<float>(i), static_cast<float>(j), 0});
  }
  std::vector<std::vector<int>> faces;
  const int w = columns + 1;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) faces.push_back({j * w + i, j * w + i + 1, (j + 1) * w + i + 1, (j + 1) * w + i});
  }
  return mesh_from_polygons(positions, faces);
}

// The faces wind outwards as long as l is below h on each axis; swapping one axis would turn them
// all inwards. Their order is -z, +z, -x, +x, +y, -y.
Mesh box_between(Vector3 l, Vector3 h) {
  const std::vector<Vector3> p{{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z},
                               {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}};
  return mesh_from_polygons(p, {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}});
}

}  // namespace rulka::test
