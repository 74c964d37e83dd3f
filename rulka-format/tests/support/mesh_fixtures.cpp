/*
 * Builds meshes from fixed numbers alone, so repeated calls give equal ids and coordinates. Both
 * builders get their ids from test_id, and faces and edges refer to a vertex by computing its
 * number again. Number ranges are kept apart by kind, since an overlap would give two elements one
 * id.
 */
#include "support/mesh_fixtures.hpp"

#include <cmath>

namespace rulka::format::testing {

Uuid test_id(std::uint32_t n) {
  std::array<std::uint8_t, 16> bytes{};
  // High byte first in the last four bytes, clear of the version and variant bits in bytes 6 and
  // 8; 258 ends in 1, 2.
  bytes[12] = static_cast<std::uint8_t>(n >> 24);
  bytes[13] = static_cast<std::uint8_t>(n >> 16);
  bytes[14] = static_cast<std::uint8_t>(n >> 8);
  bytes[15] = static_cast<std::uint8_t>(n);
  return uuid_v4_from_bytes(bytes);
}

Mesh sample_mesh() {
  Mesh mesh;
  mesh.id = test_id(1);
  const Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1f}, {0, 1, -2.5e-8f}};
  for (std::uint32_t i = 0; i < 4; ++i) mesh.vertices.push_back(Vertex{test_id(10 + i), corners[i]});
  const std::uint32_t edges[5][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}};
  for (std::uint32_t i = 0; i < 5; ++i) {
    Edge edge{test_id(20 + i), {test_id(10 + edges[i][0]), test_id(10 + edges[i][1])}, 0};
    if (i == 1) edge.crease = 0.25f;
    // The diagonal from corner 2 to corner 0, the one side both faces share.
    if (i == 2) edge.crease = 1.0f;
    mesh.edges.push_back(edge);
  }
  Face first{test_id(30), {test_id(10), test_id(11), test_id(12)}, test_id(99), {{0, 0}, {1, 0}, {1, 1}}, {}};
  StoredGrid grid;
  grid.subdivisions = 3;
  grid.columns = 2;
  grid.rows = 3;
  grid.cells = {std::nullopt, test_id(98), test_id(99), std::nullopt, std::nullopt, test_id(98)};
  Face second{test_id(31), {test_id(12), test_id(13), test_id(10)}, std::nullopt, {}, grid};
  mesh.faces = {first, second};
  return mesh;
}

Mesh large_mesh(std::size_t faces) {
  // Rounds up to a full square: 10 faces give side 4 and so 16 faces.
  const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(faces))));
  Mesh mesh;
  mesh.id = test_id(1);
  std::uint32_t next = 100;
  // A row has side + 1 vertices. Face and edge numbers start at 100 and take two per quad, so they
  // stay below a million up to side 707.
  auto vertex_id = [&](std::uint32_t x, std::uint32_t y) { return test_id(1'000'000 + y * (side + 1) + x); };
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) {
      mesh.vertices.push_back(Vertex{vertex_id(x, y), {x * 0.1f, y * 0.1f, std::sin(x * 0.3f) * 0.05f}});
    }
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Face face;
      face.id = test_id(next++);
      face.vertex_ids = {vertex_id(x, y), vertex_id(x + 1, y), vertex_id(x + 1, y + 1), vertex_id(x, y + 1)};
      face.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      if (face.id.bytes[15] % 10 == 0) face.material_id = test_id(7);
      if (next % 100 == 0) face.paint_grid = StoredGrid{2, 2, 2, {test_id(7), std::nullopt, std::nullopt, test_id(8)}};
      mesh.faces.push_back(face);
      mesh.edges.push_back(Edge{test_id(next++), {vertex_id(x, y), vertex_id(x + 1, y)}, (x % 7 == 0) ? 0.5f : 0.0f});
    }
  }
  return mesh;
}

}  // namespace rulka::format::testing
