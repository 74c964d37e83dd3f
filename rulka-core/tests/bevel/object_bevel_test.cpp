#include "rulka/core/bevel/object_bevel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Every directed side appears once: the windings agree across every edge.
::testing::AssertionResult consistently_wound(const Mesh& mesh) {
  std::set<std::pair<Uuid, Uuid>> directed;
  for (const auto& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!directed.insert({face.vertex_ids[i], face.vertex_ids[(i + 1) % n]}).second) {
        return ::testing::AssertionFailure() << "a side is walked twice the same way";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(BevelObject, RefusesBadAmountsAndEmptyMeshes) {
  const Mesh cube = test::cube_mesh();
  for (const float amount :
       {0.0f, -0.0f, -0.1f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(bevel_object(cube, amount, 1)) << amount;
  }
  // A subnormal amount passes the precondition, but no corner moves: every
  // band and corner face collapses, and the broken result is refused.
  EXPECT_FALSE(bevel_object(cube, std::numeric_limits<float>::denorm_min(), 1));
  EXPECT_TRUE(bevel_object(cube, 0.001f, 1));
  Mesh no_faces = cube;
  no_faces.faces.clear();
  EXPECT_FALSE(bevel_object(no_faces, 0.1f, 1));
  EXPECT_FALSE(bevel_object(Mesh{}, 0.1f, 1));
}

TEST(BevelObject, SingleQuadGetsAnInsetAndFourRims) {
  ScopedSeededIds ids(1);
  const Mesh quad = test::quad_mesh();
  const auto result = bevel_object(quad, 0.1f, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.id, quad.id);
  ASSERT_EQ(result->mesh.vertices.size(), 8u);
  ASSERT_EQ(result->mesh.faces.size(), 5u);
  // The quad's own corners come last and keep their ids.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result->mesh.vertices[4 + i], quad.vertices[i]);
  EXPECT_EQ(result->result_faces.size(), 5u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1, .positive_volume = false}));
}

struct CubeCounts {
  std::uint8_t segments;
  std::size_t vertices;
  std::size_t faces;
};

// A cube bevelled at 1 to 4 segments is closed, consistently wound, sound,
// and has the counts the bands and corner patches give: 24 inset corners,
// (s - 1) inner points per band end, and per corner the patch's own.
TEST(BevelObject, CubeStaysClosedAtEverySegmentCount) {
  ScopedSeededIds ids(2);
  const Mesh cube = test::cube_mesh(2.0f);
  const std::vector<CubeCounts> cases{
      {1, 24, 6 + 12 + 8},
      {2, 24 + 24 + 8 * 12, 6 + 24 + 8 * 13},
      {3, 24 + 48 + 8 * 10, 6 + 36 + 8 * 12},
      {4, 24 + 72 + 8 * 7, 6 + 48 + 8 * 12},
  };
  for (const auto& [segments, vertices, faces] : cases) {
    const auto result = bevel_object(cube, 0.2f, segments);
    ASSERT_TRUE(result) << int(segments);
    EXPECT_EQ(result->mesh.vertices.size(), vertices) << int(segments);
    EXPECT_EQ(result->mesh.faces.size(), faces) << int(segments);
    EXPECT_TRUE(test::is_closed(result->mesh)) << int(segments);
    EXPECT_TRUE(consistently_wound(result->mesh)) << int(segments);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << int(segments);
    EXPECT_LT(test::signed_volume(result->mesh), 8.0);
    EXPECT_GT(test::signed_volume(result->mesh), 7.5);
    EXPECT_EQ(result->result_faces.size(), result->mesh.faces.size());
  }
}

TEST(BevelObject, OddSegmentsGiveBandFacesAMiddleCorner) {
  ScopedSeededIds ids(3);
  const auto result = bevel_object(test::cube_mesh(), 0.1f, 3);
  ASSERT_TRUE(result);
  // Each band has three quads; the middle one of each gains a corner at both
  // ends.
  std::size_t hexagons = 0;
  for (const auto& face : result->mesh.faces) hexagons += face.vertex_ids.size() == 6 ? 1 : 0;
  EXPECT_EQ(hexagons, 12u);
}

TEST(BevelObject, InsetFacesKeepMaterialUvsAndPaint) {
  ScopedSeededIds ids(4);
  Mesh cube = test::cube_mesh();
  cube.faces[2].material_id = test::id_of(50);
  cube.faces[2].paint_grid = StoredGrid{2, 2, 1, {test::id_of(51), std::nullopt}};
  cube.faces[2].uvs = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
  const auto result = bevel_object(cube, 0.1f, 2);
  ASSERT_TRUE(result);
  // Inset faces come first, in input order (the winding repair may turn none
  // of them over: they face the way their input faces do).
  const Face& inset = result->mesh.faces[2];
  EXPECT_EQ(inset.material_id, test::id_of(50));
  EXPECT_EQ(inset.paint_grid, cube.faces[2].paint_grid);
  EXPECT_EQ(inset.uvs, cube.faces[2].uvs);
  EXPECT_NE(inset.id, cube.faces[2].id);
}

TEST(BevelObject, StructurallyBrokenResultIsRefused) {
  // A double-sided triangle: no vertex lies on three faces and the two
  // sides' bands meet in a mesh that does not validate, so nothing is given.
  const Mesh sheet = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  EXPECT_FALSE(bevel_object(sheet, 0.1f, 2));
}

struct FanCase {
  const char* name;
  Mesh mesh;
  float amount;
  std::uint8_t segments;
  std::size_t vertices;
  std::size_t min_faces;  // inset faces, bands and corner patches
  std::size_t max_faces;  // and every fan whole: 4s ring points, 4s - 2 triangles
};

// Corners on four faces get no patch and are closed by fans at any segment
// count. A fan adds no vertex, so the vertex count is exact: four inset
// corners per quad, s - 1 profile points per band end, and the patches'
// own. A fan triangle of area 1e-6 or less (three collinear ring points) is
// skipped, so the face count lies between the two bounds.
TEST(BevelObject, FourFaceCornersAreFannedAtSeveralSegments) {
  ScopedSeededIds ids(7);
  // The 8 x 6 torus: 48 quads, 96 edges, 48 four-face corners. The grid cube
  // (k = 3): 54 quads, 108 edges, 8 three-face corners with patches (12
  // vertices and 13 faces at s = 2, 10 and 12 at s = 3) and 48 four-face ones.
  const Mesh torus = test::quad_torus_mesh(8, 6);
  const Mesh grid = test::grid_cube_mesh(3);
  const FanCase cases[] = {
      {"torus, 2", torus, 0.02f, 2, 192 + 192, 48 + 192, 48 + 192 + 48 * 6},
      {"torus, 3", torus, 0.02f, 3, 192 + 384, 48 + 288, 48 + 288 + 48 * 10},
      {"grid cube, 2", grid, 0.05f, 2, 216 + 216 + 96, 54 + 216 + 104, 54 + 216 + 104 + 48 * 6},
      {"grid cube, 3", grid, 0.05f, 3, 216 + 432 + 80, 54 + 324 + 96, 54 + 324 + 96 + 48 * 10},
  };
  for (const FanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = bevel_object(c.mesh, c.amount, c.segments);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesh.vertices.size(), c.vertices);
    // Well above the bound: most fan triangles are kept.
    EXPECT_GT(result->mesh.faces.size(), (c.min_faces + c.max_faces) / 2);
    EXPECT_LE(result->mesh.faces.size(), c.max_faces);
    EXPECT_EQ(result->result_faces.size(), result->mesh.faces.size());
  }
}

TEST(BevelObject, FaceWithAMissingVertexLeavesRimsOnItsNeighbours) {
  ScopedSeededIds ids(5);
  Mesh grid = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                       {{0, 1, 4, 3}, {1, 2, 5, 4}});
  grid.faces[1].vertex_ids[2] = test::id_of(999);
  const auto result = bevel_object(grid, 0.1f, 1);
  ASSERT_TRUE(result);
  // The one surviving quad: an inset face and four rims.
  EXPECT_EQ(result->mesh.faces.size(), 5u);
}

TEST(BevelObject, SameSeedSameResult) {
  const Mesh cube = test::cube_mesh();
  const auto run = [&] {
    ScopedSeededIds ids(6);
    return bevel_object(cube, 0.15f, 3);
  };
  const auto first = run();
  const auto second = run();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mesh, second->mesh);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
