/*
 * Moves vertices of small grids, fans and cubes with relax_vertex_positions and push_pull_faces,
 * then compares the result with the untouched input. Both functions hand back an edited mesh with
 * the ids of what changed, or nothing when there is no change to make. The vertices keep their
 * order, which is why the tests can use one index for the mesh before and after.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/push_pull.hpp"
#include "rulka/core/modeling/relax.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

IdSet all_vertex_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Vertex& v : mesh.vertices) ids.insert(v.id);
  return ids;
}

TEST(Relax, OpenBoundaryStaysAndInteriorMoves) {
  ScopedSeededIds ids(11);
  // Three by three cells give four by four vertices, so a row is 4 long and the interior ones are
  // 5, 6, 9 and 10.
  Mesh grid = flat_grid(3, 3);
  // Lift the four interior vertices so they have somewhere to go.
  for (const int i : {5, 6, 9, 10}) grid.vertices[static_cast<std::size_t>(i)].position.z = 1.0f;
  const auto result = relax_vertex_positions(grid, all_vertex_ids(grid), 0.35f);
  ASSERT_TRUE(result);
  // All 16 vertices are selected, but those on the open border stay put and are not reported as
  // changed.
  EXPECT_EQ(result->element_ids.size(), 4u);
  for (std::size_t i = 0; i < grid.vertices.size(); ++i) {
    const bool interior = i == 5 || i == 6 || i == 9 || i == 10;
    EXPECT_EQ(result->mesh.vertices[i].position == grid.vertices[i].position, !interior) << i;
  }
  // Vertex 5 at (1, 1, 1): neighbours (1,0,0), (0,1,0), (2,1,1), (1,2,1) average z 0.5.
  EXPECT_FLOAT_EQ(result->mesh.vertices[5].position.z, 1.0f + (0.5f - 1.0f) * 0.35f);
  EXPECT_EQ(result->mesh.edges, grid.edges);
}

TEST(Relax, StrengthIsClampedAndZeroRefused) {
  ScopedSeededIds ids(12);
  Mesh grid = flat_grid(2, 2);
  grid.vertices[4].position = {1, 1, 1};  // the centre vertex; neighbours average (1, 1, 0)
  const IdSet centre{grid.vertices[4].id};
  struct Case {
    float strength;
    std::optional<float> z;
  };
  // An empty z means that a refusal is expected. Strength 2 counts as 1 and stops at the average,
  // where an unclamped step would overshoot to z = -1. Zero, negative and NaN strengths would move
  // nothing sensible and give no result.
  for (const Case& c : {Case{0.35f, 0.65f}, Case{2.0f, 0.0f}, Case{1.0f, 0.0f}, Case{0.0f, std::nullopt},
                        Case{-1.0f, std::nullopt}, Case{NAN, std::nullopt}}) {
    SCOPED_TRACE(c.strength);
    const auto result = relax_vertex_positions(grid, centre, c.strength);
    ASSERT_EQ(result.has_value(), c.z.has_value());
    if (result) {
      EXPECT_FLOAT_EQ(result->mesh.vertices[4].position.z, *c.z);
    }
  }
  // Already at the average: nothing moves.
  EXPECT_FALSE(relax_vertex_positions(flat_grid(2, 2), centre, 0.35f));
}

TEST(Relax, ClosedMeshHasNoBoundary) {
  ScopedSeededIds ids(13);
  const Mesh cube = cube_mesh(1.0f);
  // Each edge of the cube has a face on both sides, so no vertex is pinned and all eight move.
  const auto result = relax_vertex_positions(cube, all_vertex_ids(cube), 0.35f);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 8u);
}

TEST(Relax, TurnedOverFaceIsRewound) {
  ScopedSeededIds ids(14);
  // A fan of four triangles around V; V starts below the bottom side, so the
  // bottom triangle faces -z, and relaxing V to (1, 1) turns it to +z.
  const Mesh fan = mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, -1, 0}},
                                      {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
  const auto result = relax_vertex_positions(fan, {fan.vertices[4].id}, 1.0f);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.vertices[4].position, (Vector3{1, 1, 0}));
  const Face& bottom = result->mesh.faces[0];
  // The move alone would flip this triangle's normal, so its corners are reversed to keep it
  // facing -z, and its uvs are reversed with them. The other triangles face +z before and after
  // and keep their order.
  EXPECT_EQ(bottom.vertex_ids,
            (std::vector<Uuid>{fan.faces[0].vertex_ids[2], fan.faces[0].vertex_ids[1], fan.faces[0].vertex_ids[0]}));
  EXPECT_EQ(bottom.uvs, (std::vector<Vector2>{fan.faces[0].uvs[2], fan.faces[0].uvs[1], fan.faces[0].uvs[0]}));
  EXPECT_EQ(result->mesh.faces[1], fan.faces[1]);
  // Reversing a face leaves its sides joining the same pairs of vertices, so the edge list still
  // fits.
  EXPECT_TRUE(edges_match_faces(result->mesh));
}

// The cube spans 0..1; its top face (y = 1) is corners {3, 7, 6, 2}.
TEST(PushPull, TopFaceMovesAlongItsNormal) {
  ScopedSeededIds ids(15);
  const Mesh cube = cube_mesh(1.0f);
  const Face& top = cube.faces[4];
  const auto result = push_pull_faces(cube, {top.id}, 0.5f);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids, (IdSet{top.id}));
  for (std::size_t i = 0; i < cube.vertices.size(); ++i) {
    const Vector3 before = cube.vertices[i].position;
    const Vector3 after = result->mesh.vertices[i].position;
    // Comparing y with 1 exactly works because the cube's coordinates are exactly 0 or 1.
    const Vector3 expected = before.y == 1.0f ? before + Vector3{0, 0.5f, 0} : before;
    EXPECT_EQ(after, expected);
  }
  // No side walls are added: the neighbouring faces share the moved corners and simply stretch.
  EXPECT_EQ(result->mesh.faces, cube.faces);
  EXPECT_EQ(result->mesh.edges, cube.edges);
  // A negative distance pulls the face inward, here from y = 1 to 0.75.
  const auto inward = push_pull_faces(cube, {top.id}, -0.25f);
  ASSERT_TRUE(inward);
  EXPECT_FLOAT_EQ(inward->mesh.vertices[3].position.y, 0.75f);
}

TEST(PushPull, SharedVerticesFollowTheFirstFace) {
  ScopedSeededIds ids(16);
  const Mesh cube = cube_mesh(1.0f);
  // Face 1 (z = 1, corners 4 5 6 7) comes before face 4 (y = 1, corners 3 7 6 2).
  const auto result = push_pull_faces(cube, {cube.faces[1].id, cube.faces[4].id}, 0.5f);
  ASSERT_TRUE(result);
  const auto& v = result->mesh.vertices;
  // Each vertex moves once. Adding up both pushes would put this corner at (1, 1.5, 1.5).
  EXPECT_EQ(v[6].position, (Vector3{1, 1, 1.5f}));  // shared: along +z only
  EXPECT_EQ(v[7].position, (Vector3{0, 1, 1.5f}));
  EXPECT_EQ(v[2].position, (Vector3{1, 1.5f, 0}));  // top face's own corners
  EXPECT_EQ(v[3].position, (Vector3{0, 1.5f, 0}));
}

TEST(PushPull, InwardWoundFaceStillMovesOutward) {
  ScopedSeededIds ids(17);
  // With this flag the top face's winding gives a normal into the cube. The push still goes to +y,
  // so the direction cannot rest on the winding alone.
  const Mesh cube = cube_mesh(1.0f, true);
  const auto result = push_pull_faces(cube, {cube.faces[4].id}, 0.5f);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.vertices[2].position, (Vector3{1, 1.5f, 0}));
}

TEST(PushPull, RefusesWhatCannotBePushed) {
  ScopedSeededIds ids(18);
  Mesh cube = cube_mesh(1.0f);
  EXPECT_FALSE(push_pull_faces(cube, {cube.faces[4].id}, 0.0f));
  EXPECT_FALSE(push_pull_faces(cube, {cube.faces[4].id}, INFINITY));
  EXPECT_FALSE(push_pull_faces(cube, {}, 1.0f));
  // Alone, the broken face leaves nothing to push. Together with a good face it is passed over,
  // and only the good one is moved and reported.
  cube.faces[4].vertex_ids[0] = new_uuid();  // a corner naming no vertex
  EXPECT_FALSE(push_pull_faces(cube, {cube.faces[4].id}, 1.0f));
  const auto other = push_pull_faces(cube, {cube.faces[4].id, cube.faces[0].id}, 1.0f);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->element_ids, (IdSet{cube.faces[0].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
