#include <gtest/gtest.h>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/connect_vertices.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr float kTolerance = 1e-4f;

IdSet pair_of(const Mesh& mesh, int a, int b) { return {mesh.vertices[a].id, mesh.vertices[b].id}; }

TEST(ConnectVertices, QuadDiagonalKeepsWindingMaterialAndUvs) {
  ScopedSeededIds ids(21);
  Mesh quad = test::quad_mesh();
  quad.faces[0].material_id = test::id_of(3);
  quad.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const auto result = connect_vertices(quad, pair_of(quad, 0, 2), kTolerance);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 2u);
  const Edge* diagonal = test::edge_between(result->mesh, quad.vertices[0].id, quad.vertices[2].id);
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(result->element_ids, IdSet{diagonal->id});
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1}));
  for (const Face& face : result->mesh.faces) {
    EXPECT_EQ(face.vertex_ids.size(), 3u);
    EXPECT_EQ(face.material_id, test::id_of(3));
    for (std::size_t c = 0; c < 3; ++c) {
      const Vector3 p = test::position_of(result->mesh, face.vertex_ids[c]);
      EXPECT_EQ(face.uvs[c], (Vector2{p.x, p.y}));
    }
    // Still wound towards +z, as the quad was.
    const Vector3 a = test::position_of(result->mesh, face.vertex_ids[0]);
    const Vector3 b = test::position_of(result->mesh, face.vertex_ids[1]);
    const Vector3 c = test::position_of(result->mesh, face.vertex_ids[2]);
    EXPECT_GT(cross(b - a, c - a).z, 0.0f);
  }
}

TEST(ConnectVertices, PentagonSplitsIntoTriangleAndQuad) {
  const Mesh pentagon =
      test::mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {{0, 1, 2, 3, 4}});
  const auto result = connect_vertices(pentagon, pair_of(pentagon, 0, 2), kTolerance);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 2u);
  std::vector<std::size_t> sizes{result->mesh.faces[0].vertex_ids.size(), result->mesh.faces[1].vertex_ids.size()};
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 4}));
  // The split face had no UVs of its own: its parts get the circle layout's.
  for (const Face& face : result->mesh.faces) EXPECT_EQ(face.uvs.size(), face.vertex_ids.size());
}

TEST(ConnectVertices, RefusesOrReturnsTheExistingEdge) {
  const Mesh quad = test::quad_mesh();
  const auto joined = connect_vertices(quad, pair_of(quad, 0, 1), kTolerance);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->mesh, quad);
  EXPECT_EQ(joined->element_ids, IdSet{test::edge_between(quad, quad.vertices[0].id, quad.vertices[1].id)->id});

  EXPECT_FALSE(connect_vertices(quad, {quad.vertices[0].id}, kTolerance));
  EXPECT_FALSE(connect_vertices(quad, {quad.vertices[0].id, quad.vertices[1].id, quad.vertices[2].id}, kTolerance));
  EXPECT_FALSE(connect_vertices(quad, {quad.vertices[0].id, test::id_of(12345)}, kTolerance));

  Mesh close = test::quad_mesh();
  close.vertices[2].position = {0.00005f, 0.00005f, 0};
  EXPECT_FALSE(connect_vertices(close, pair_of(close, 0, 2), kTolerance));

  // Two quads in different planes sharing nothing.
  const Mesh apart =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 1}, {4, 0, 2}, {4, 1, 2}, {3, 1, 1}},
                               {{0, 1, 2, 3}, {4, 5, 6, 7}});
  EXPECT_FALSE(connect_vertices(apart, pair_of(apart, 0, 6), kTolerance));
}

TEST(ConnectVertices, GridDiagonalCutsTheQuadsItCrosses) {
  ScopedSeededIds ids(22);
  const Mesh grid = test::grid_sheet(2, 2);
  const auto result = connect_vertices(grid, pair_of(grid, 0, 8), kTolerance);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.faces.size(), 6u);
  EXPECT_EQ(result->mesh.vertices.size(), 9u);
  ASSERT_EQ(result->element_ids.size(), 2u);
  EXPECT_TRUE(
      result->element_ids.contains(test::edge_between(result->mesh, grid.vertices[0].id, grid.vertices[4].id)->id));
  EXPECT_TRUE(
      result->element_ids.contains(test::edge_between(result->mesh, grid.vertices[4].id, grid.vertices[8].id)->id));
  EXPECT_EQ(*test::face_with_id(result->mesh, grid.faces[1].id), grid.faces[1]);
  EXPECT_EQ(*test::face_with_id(result->mesh, grid.faces[2].id), grid.faces[2]);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1}));
}

// A box whose top is two quads: the segment between opposite top corners
// crosses their shared side. Both halves share the one crossing vertex, the
// box stays closed, and V - E + F stays 2.
TEST(ConnectVertices, BoxStaysClosedAcrossASharedSide) {
  ScopedSeededIds ids(23);
  const Mesh box = test::mesh_from_polygons(
      {{0, 0, 0},
       {1, 0, 0},
       {1, 0, 1},
       {0, 0, 1},
       {0, 1, 0},
       {0.5f, 1, 0},
       {1, 1, 0},
       {1, 1, 1},
       {0.5f, 1, 1},
       {0, 1, 1}},
      {{0, 1, 2, 3}, {4, 9, 8, 5}, {5, 8, 7, 6}, {0, 4, 5, 6, 1}, {1, 6, 7, 2}, {2, 7, 8, 9, 3}, {3, 9, 4, 0}});
  ASSERT_TRUE(test::is_sound_mesh(box));
  const auto result = connect_vertices(box, pair_of(box, 4, 7), kTolerance);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.vertices.size(), 11u);
  EXPECT_EQ(result->element_ids.size(), 2u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  EXPECT_EQ(test::euler_characteristic(result->mesh), 2);

  const auto diagonal = connect_vertices(box, pair_of(box, 0, 2), kTolerance);
  ASSERT_TRUE(diagonal);
  EXPECT_TRUE(test::is_sound_mesh(diagonal->mesh));
}

// A corner a little off the plane still lets the faces be cut; one well off
// it does not (and with no face cut there is nothing to connect).
TEST(ConnectVertices, PlaneToleranceDecidesWhichFacesAreCut) {
  for (const auto& [offset, cut] : std::vector<std::pair<float, bool>>{{0.00015f, true}, {0.002f, false}}) {
    Mesh grid = test::grid_sheet(2, 2);
    grid.vertices[0].position.z = offset;
    const auto result = connect_vertices(grid, pair_of(grid, 0, 8), kTolerance);
    EXPECT_EQ(result.has_value(), cut) << offset;
  }
}

// Two coplanar quads that only touch along a seam of duplicated vertices:
// the cut would need the seam welded, so nothing is connected and the seam
// is left as it was.
TEST(ConnectVertices, DoesNotWeldASeamToConnect) {
  const Mesh seam =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
                               {{0, 1, 2, 3}, {4, 5, 6, 7}});
  EXPECT_FALSE(connect_vertices(seam, pair_of(seam, 0, 6), kTolerance));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
