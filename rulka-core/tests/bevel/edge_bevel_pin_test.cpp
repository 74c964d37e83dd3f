// Pins the exact output of the edge bevel's band builder (ids, float bits,
// order) on spread edges of a torus and of an open grid, at one and three
// segments, so that reworking it for speed cannot change a single bit.
#include <gtest/gtest.h>

#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/edge_bevel.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Every third edge along every third row of a grid of rows x columns
// vertices numbered row by row (both a torus and a flat grid fixture are):
// no two share a vertex or a face.
IdSet every_third_edge(const Mesh& mesh, int rows, int columns) {
  const auto id = [&](int r, int c) { return mesh.vertices[static_cast<std::size_t>(r * columns + c)].id; };
  IdSet ends;
  for (int r = 0; r < rows; r += 3) {
    for (int c = 0; c + 1 < columns; c += 3) {
      ends.insert(id(r, c));
      ends.insert(id(r, c + 1));
    }
  }
  IdSet edges;
  for (const Edge& edge : mesh.edges) {
    if (ends.contains(edge.vertex_ids[0]) && ends.contains(edge.vertex_ids[1])) edges.insert(edge.id);
  }
  return edges;
}

TEST(EdgeBevelPin, BandsGiveTheSameBitsAsBefore) {
  struct Case {
    const char* name;
    bool torus;
    std::uint8_t segments;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"torus, 1 segment", true, 1, 0x2d1a160ba1ac72a2},
      {"torus, 3 segments", true, 3, 0xeb25a7732e097377},
      {"grid, 3 segments", false, 3, 0xc5580825d1a1f56a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(71);
    const Mesh mesh = c.torus ? test::quad_torus_mesh(24, 24) : test::pin_grid_mesh(24, true, true);
    const int columns = c.torus ? 24 : 25;
    const auto result = bevel_edges(mesh, every_third_edge(mesh, columns, columns), 0.05f, c.segments);
    ASSERT_TRUE(result);
    // The mesh, then the result faces in mesh order.
    test::Fnv fnv;
    fnv.h = test::mesh_fingerprint(result->mesh);
    for (const Face& face : result->mesh.faces) fnv.byte(result->result_faces.contains(face.id) ? 1 : 0);
    EXPECT_EQ(fnv.h, c.expected) << std::hex << "0x" << fnv.h;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
