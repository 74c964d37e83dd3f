/*
 * Builds the regular meshes and does the lookups that the reshape tests share. The builders lay
 * points out row by row, so a test can work out a vertex's list position and turn it into an id
 * with vertex_ids_at. Those ids then feed edges_along, which gives the edge selection for a tool.
 */
#include "fixtures.hpp"

#include <cmath>

#include "rulka/core/mesh/vertex_lookup.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

Mesh tube_along_x(int rings, int around, float x0) {
  std::vector<Vector3> points;
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < around; ++k) {
      const float a = static_cast<float>(k) / static_cast<float>(around) * 6.2831855f;
      points.push_back({x0 + static_cast<float>(r), std::cos(a), std::sin(a)});
    }
  }
  std::vector<std::vector<int>> faces;
  for (int r = 0; r + 1 < rings; ++r) {
    for (int k = 0; k < around; ++k) {
      // Wraps the last column back to vertex 0 of the ring, closing the tube around its axis
      // without a duplicate seam vertex.
      const int k1 = (k + 1) % around;
      // Counter-clockwise seen from outside (normal away from the x axis).
      faces.push_back({r * around + k, r * around + k1, (r + 1) * around + k1, (r + 1) * around + k});
    }
  }
  return mesh_from_polygons(points, faces);
}

Mesh flat_grid(int columns, int rows) {
  std::vector<Vector3> points;
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) points.push_back({static_cast<float>(i), static_cast<float>(j), 0});
  }
  std::vector<std::vector<int>> faces;
  const int w = columns + 1;
  for (int j = 0; j < rows; ++j) {
    // In a 2 x 2 grid w is 3, so face (1, 1) gets corners 4, 5, 8, 7.
    for (int i = 0; i < columns; ++i) faces.push_back({j * w + i, j * w + i + 1, (j + 1) * w + i + 1, (j + 1) * w + i});
  }
  return mesh_from_polygons(points, faces);
}

IdSet edges_along(const Mesh& mesh, const std::vector<Uuid>& vertices, bool closed) {
  IdSet ids;
  const std::size_t n = vertices.size();
  // An open list has one pair fewer. Adding 1 to i, instead of subtracting it from n, keeps an
  // empty list from wrapping around.
  for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
    const EdgeKey key = make_edge_key(vertices[i], vertices[(i + 1) % n]);
    for (const Edge& edge : mesh.edges) {
      // A pair that no edge joins adds nothing, so callers that need a certain number of edges
      // should check the size.
      if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == key) {
        ids.insert(edge.id);
      }
    }
  }
  return ids;
}

std::vector<Uuid> vertex_ids_at(const Mesh& mesh, const std::vector<int>& positions) {
  std::vector<Uuid> ids;
  // A position out of range throws; a negative one becomes a huge index and throws as well.
  for (const int p : positions) ids.push_back(mesh.vertices.at(static_cast<std::size_t>(p)).id);
  return ids;
}

IdMap<Vector3> positions_of(const Mesh& mesh) { return index_vertex_positions(mesh.vertices); }

// The pointer refers into mesh.faces, so it lasts no longer than the mesh and is invalidated if
// that list reallocates.
const Face* face_with_id(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

}  // namespace rulka::test
