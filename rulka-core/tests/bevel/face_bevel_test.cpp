#include "rulka/core/bevel/face_bevel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// The cube's face whose corners all lie at y = size.
const Face& top_face(const Mesh& cube, float size) {
  for (const auto& face : cube.faces) {
    bool top = true;
    for (const auto& id : face.vertex_ids) top = top && test::position_of(cube, id).y == size;
    if (top) return face;
  }
  return cube.faces.front();
}

TEST(BevelFaces, RefusesBadAmountsAndEmptyInput) {
  const Mesh cube = test::cube_mesh();
  const IdSet top{top_face(cube, 1).id};
  for (const float amount :
       {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(bevel_faces(cube, top, amount, 1, true)) << amount;
  }
  EXPECT_TRUE(bevel_faces(cube, top, std::numeric_limits<float>::denorm_min(), 1, true));
  EXPECT_FALSE(bevel_faces(cube, {}, 0.1f, 1, true));
  EXPECT_FALSE(bevel_faces(Mesh{}, top, 0.1f, 1, true));
}

TEST(BevelFaces, CubeTopFaceStaysClosedAtEverySegmentCount) {
  ScopedSeededIds ids(1);
  const Mesh cube = test::cube_mesh();
  const Face& top = top_face(cube, 1);
  for (const std::uint8_t segments : {0, 1, 2, 3, 4}) {
    const auto result = bevel_faces(cube, {top.id}, 0.1f, segments, true);
    ASSERT_TRUE(result) << int(segments);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << int(segments);
    EXPECT_FALSE(result->result_faces.contains(top.id));
    for (const auto& id : result->result_faces) {
      EXPECT_TRUE(std::any_of(result->mesh.faces.begin(), result->mesh.faces.end(),
                              [&](const Face& face) { return face.id == id; }));
    }
  }
  // One segment: a quad per edge. The two side faces at a top corner slide
  // it down their shared edge to one point, so the corner strip would be a
  // sliver and no corner face is made.
  const auto one = bevel_faces(cube, {top.id}, 0.1f, 1, true);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->result_faces.size(), 4u);
  EXPECT_EQ(one->mesh.faces.size(), 10u);
  EXPECT_EQ(one->mesh.vertices.size(), 12u);
}

// Three faces around a cube corner: the edges between them are sharp, so
// three bands meet at the corner and a corner patch closes it.
TEST(BevelFaces, ThreeFacesAroundACornerStayClosed) {
  ScopedSeededIds ids(4);
  const Mesh cube = test::cube_mesh();
  const Uuid corner = cube.vertices.front().id;
  IdSet around;
  for (const auto& face : cube.faces) {
    if (std::find(face.vertex_ids.begin(), face.vertex_ids.end(), corner) != face.vertex_ids.end()) {
      around.insert(face.id);
    }
  }
  ASSERT_EQ(around.size(), 3u);
  for (const std::uint8_t segments : {1, 2, 3, 4}) {
    const auto result = bevel_faces(cube, around, 0.1f, segments, true);
    ASSERT_TRUE(result) << int(segments);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << int(segments);
  }
}

TEST(BevelFaces, SegmentsAreCappedAtEight) {
  const Mesh cube = test::cube_mesh();
  const IdSet top{top_face(cube, 1).id};
  const auto eight = bevel_faces(cube, top, 0.1f, 8, true);
  const auto twenty = bevel_faces(cube, top, 0.1f, 20, true);
  ASSERT_TRUE(eight && twenty);
  EXPECT_EQ(eight->mesh.faces.size(), twenty->mesh.faces.size());
  EXPECT_EQ(eight->mesh.vertices.size(), twenty->mesh.vertices.size());
}

TEST(BevelFaces, IsolatedFaceLimitsTheAmountToItsInset) {
  ScopedSeededIds ids(2);
  const Mesh cube = test::cube_mesh(2.0f);
  const Face& top = top_face(cube, 2);
  const auto result = bevel_faces(cube, {top.id}, 5.0f, 1, true);
  ASSERT_TRUE(result);
  const auto kept = std::find_if(result->mesh.faces.begin(), result->mesh.faces.end(),
                                 [&](const Face& face) { return face.id == top.id; });
  ASSERT_NE(kept, result->mesh.faces.end());
  for (const auto& id : kept->vertex_ids) {
    const Vector3 p = test::position_of(result->mesh, id);
    EXPECT_NEAR(std::fabs(p.x - 1.0f), 0.05f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z - 1.0f), 0.05f, 1e-5f);
  }
}

TEST(BevelFaces, CoplanarNeighboursAreMergedFirst) {
  ScopedSeededIds ids(3);
  const Mesh grid =
      test::mesh_from_polygons({{0, 0, 0},
                                {1, 0, 0},
                                {2, 0, 0},
                                {3, 0, 0},
                                {0, 1, 0},
                                {1, 1, 0},
                                {2, 1, 0},
                                {3, 1, 0},
                                {0, 2, 0},
                                {1, 2, 0},
                                {2, 2, 0},
                                {3, 2, 0}},
                               {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 9, 8}, {5, 6, 10, 9}, {6, 7, 11, 10}});
  const IdSet pair{grid.faces[1].id, grid.faces[4].id};
  const auto result = bevel_faces(grid, pair, 0.1f, 1, true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = std::nullopt, .positive_volume = false}));
  for (const auto& face : result->mesh.faces) {
    EXPECT_NE(face.id, grid.faces[1].id);
    EXPECT_NE(face.id, grid.faces[4].id);
  }
  // Both middle vertices of the shared edge are gone with it.
  const Uuid shared_a = grid.vertices[5].id;
  const Uuid shared_b = grid.vertices[6].id;
  for (const auto& vertex : result->mesh.vertices) {
    EXPECT_NE(vertex.id, shared_a);
    EXPECT_NE(vertex.id, shared_b);
  }
}

TEST(BevelFaces, WithoutFaceLimitTheShortestBoundaryEdgeLimits) {
  ScopedSeededIds ids(5);
  const Mesh cube = test::cube_mesh();
  const Face& top = top_face(cube, 1);
  // The side faces slide their top corners down by the limited amount.
  const auto heights = [&](bool limit_by_faces, float amount) {
    const auto result = bevel_faces(cube, {top.id}, amount, 1, limit_by_faces);
    std::size_t at_07 = 0;
    std::size_t at_09 = 0;
    if (!result) return std::pair{at_07, at_09};
    for (const auto& vertex : result->mesh.vertices) {
      at_07 += std::fabs(vertex.position.y - 0.7f) < 1e-5f ? 1 : 0;
      at_09 += std::fabs(vertex.position.y - 0.9f) < 1e-5f ? 1 : 0;
    }
    return std::pair{at_07, at_09};
  };
  EXPECT_EQ(heights(false, 5.0f), (std::pair<std::size_t, std::size_t>{4, 0}));
  EXPECT_EQ(heights(true, 0.1f), (std::pair<std::size_t, std::size_t>{0, 4}));
}

TEST(BevelFaces, BorderFaceOfAnOpenMeshGetsARimAlongItsOpenSides) {
  ScopedSeededIds ids(6);
  const Mesh grid = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                             {{0, 1, 4, 3}, {1, 2, 5, 4}});
  const auto result = bevel_faces(grid, {grid.faces[0].id}, 0.1f, 2, true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = std::nullopt, .positive_volume = false}));
  // Each of the three open sides gets one quad back to the input edge.
  std::size_t rims = 0;
  for (const auto& face : result->mesh.faces) {
    std::size_t input_corners = 0;
    for (const auto& id : face.vertex_ids) {
      input_corners +=
          std::any_of(grid.vertices.begin(), grid.vertices.end(), [&](const Vertex& v) { return v.id == id; }) ? 1 : 0;
    }
    rims += result->result_faces.contains(face.id) && input_corners == 2 && face.vertex_ids.size() == 4 ? 1 : 0;
  }
  EXPECT_EQ(rims, 3u);
}

TEST(FilterBevelFaceGroups, BorderAndSharpInnerSides) {
  const IdMap<Vector3> normals{{id_of(1), {0, 0, 1}}, {id_of(2), {0, 0, 1}}, {id_of(3), {1, 0, 0}}};
  const IdSet region{id_of(1), id_of(2), id_of(3)};
  struct Case {
    const char* name;
    IdSet faces;
    bool interior_off;
    bool empty_normals;
    bool added;
  };
  const std::vector<Case> cases{
      {"open side of the region", {id_of(1)}, false, false, true},
      {"border with an outside face", {id_of(1), id_of(9)}, false, false, true},
      {"coplanar inner side", {id_of(1), id_of(2)}, false, false, false},
      {"right-angle inner side", {id_of(1), id_of(3)}, false, false, true},
      {"right-angle, interior off", {id_of(1), id_of(3)}, true, false, false},
      {"right-angle, no normals", {id_of(1), id_of(3)}, false, true, false},
      {"outside faces only", {id_of(8), id_of(9)}, false, false, false},
  };
  for (const auto& c : cases) {
    EdgeKeyMap<IdSet> groups{{EdgeKey{id_of(100), id_of(101)}, c.faces}};
    EdgeKeySet result;
    filter_bevel_face_groups(groups, region, c.interior_off, c.empty_normals ? IdMap<Vector3>{} : normals, result);
    EXPECT_EQ(result.size(), c.added ? 1u : 0u) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
