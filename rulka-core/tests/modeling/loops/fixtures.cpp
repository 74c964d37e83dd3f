/*
 * Builds small meshes from fresh vertex ids and finds their edges again from vertex indices, so
 * that tests can point at an element by its place in the list. The builders place vertices, make
 * faces out of the vertex ids, and derive the edge list last. ids_of_edges goes through
 * edge_between for each pair, so both lookups need a mesh whose edges are already derived.
 */
#include "modeling/loops/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka::test {

Mesh grid_mesh(int columns, int rows) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      mesh.vertices.push_back({new_uuid(), {static_cast<float>(i), static_cast<float>(j), 0}});
    }
  }
  // Rows lie one after another, columns + 1 vertices long: with 3 columns, (1, 1) is vertex 1 * 4
  // + 1 = 5.
  const auto at = [&](int i, int j) { return mesh.vertices[static_cast<std::size_t>(j * (columns + 1) + i)].id; };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i)
      mesh.faces.push_back(new_face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
  }
  sync_mesh_edges(mesh);
  return mesh;
}

Mesh torus_mesh(int rows, int columns) {
  std::vector<Vertex> vertices;
  for (int r = 0; r < rows; ++r) {
    const float a = static_cast<float>(r) / static_cast<float>(rows) * 6.2831855f;
    for (int c = 0; c < columns; ++c) {
      const float b = static_cast<float>(c) / static_cast<float>(columns) * 6.2831855f;
      const float l = 1.0f + 0.3f * std::cos(b);
      vertices.push_back({new_uuid(), {l * std::cos(a), 0.3f * std::sin(b), l * std::sin(a)}});
    }
  }
  std::vector<Face> faces;
  const auto at = [&](int r, int c) {
    // The remainders close both directions: with 12 rows, row 12 is row 0 again, so no seam of
    // open edges is left.
    return vertices[static_cast<std::size_t>((r % rows) * columns + c % columns)].id;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      faces.push_back(new_face({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}));
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

Uuid edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == make_edge_key(a, b)) {
      return edge.id;
    }
  }
  // This failure does not stop the test; the caller goes on with a default id.
  ADD_FAILURE() << "no edge between the two vertices";
  return {};
}

Mesh without_faces(const Mesh& mesh, const std::vector<int>& positions) {
  // The copy keeps the ids and the whole vertex list, even vertices that no remaining face uses.
  Mesh out = mesh;
  out.faces.clear();
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (std::find(positions.begin(), positions.end(), static_cast<int>(f)) == positions.end()) {
      out.faces.push_back(mesh.faces[f]);
    }
  }
  sync_mesh_edges(out);
  return out;
}

double signed_area_z(const Mesh& mesh, const IdSet& face_ids) {
  std::unordered_map<Uuid, Vector3, IdHash> positions;
  for (const Vertex& v : mesh.vertices) positions[v.id] = v.position;
  double area = 0;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    const Vector3 p0 = positions.at(face.vertex_ids[0]);
    for (std::size_t k = 1; k + 1 < face.vertex_ids.size(); ++k) {
      const Vector3 p1 = positions.at(face.vertex_ids[k]);
      const Vector3 p2 = positions.at(face.vertex_ids[k + 1]);
      // A face wound to -z counts negative. A unit square facing +z gives two triangles of 0.5, so
      // 1.
      area += 0.5 * ((double(p1.x) - p0.x) * (double(p2.y) - p0.y) - (double(p1.y) - p0.y) * (double(p2.x) - p0.x));
    }
  }
  return area;
}

IdSet ids_of_edges(const Mesh& mesh, const std::vector<std::pair<int, int>>& vertex_pairs) {
  IdSet ids;
  for (const auto& [a, b] : vertex_pairs) {
    ids.insert(edge_between(mesh, mesh.vertices[static_cast<std::size_t>(a)].id,
                            mesh.vertices[static_cast<std::size_t>(b)].id));
  }
  return ids;
}

}  // namespace rulka::test
