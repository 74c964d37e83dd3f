#include "rulka/core/bevel/face_bevel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/self_intersection.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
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

// Caps of several faces, as imported outlines have them: every corner of a
// hole's rim has an interior cap edge. At every segment count the result
// walks each side once each way and crosses nowhere, at any size and turned.
TEST(BevelFaces, CapsOfSeveralFacesAreWoundOneWay) {
  struct Case {
    const char* name;
    Mesh mesh;
    test::MeshShape shape;  // a ring is a torus
  };
  constexpr test::MeshShape kRing{.euler = 0};
  const std::vector<Case> cases{
      {"square ring, cap of four quads",
       test::extruded_cap_mesh({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}},
                               {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, 0.25f),
       kRing},
      {"square ring, cap of eight triangles",
       test::extruded_cap_mesh({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}},
                               {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
                               0.25f),
       kRing},
      {"L shape, cap of two quads",
       test::extruded_cap_mesh({{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 3.5f}, {0.5f, 3.5f}},
                               {{0, 1, 2, 3}, {3, 4, 5, 0}}, 0.25f),
       {}},
  };
  for (const auto& c : cases) {
    IdSet cap;
    for (const auto& face : c.mesh.faces) {
      if (std::ranges::all_of(face.vertex_ids, [&](const Uuid& id) { return test::position_of(c.mesh, id).z > 0; }))
        cap.insert(face.id);
    }
    for (const std::uint8_t segments : {1, 2, 3}) {
      for (const float scene : {1.0f, 1e-3f, 1e3f}) {
        for (const bool turn : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << c.name << ", " << int(segments) << " segments, scene x" << scene << (turn ? ", turned" : ""));
          ScopedSeededIds ids(9);
          Mesh mesh = c.mesh;
          for (Vertex& v : mesh.vertices) v.position = (turn ? test::turned(v.position) : v.position) * scene;
          const auto result = bevel_faces(mesh, cap, 0.1f * scene, segments, true);
          ASSERT_TRUE(result);
          Mesh at_one = result->mesh;
          for (Vertex& v : at_one.vertices) v.position = v.position / scene;
          EXPECT_TRUE(test::is_sound_mesh(at_one, c.shape));
          EXPECT_TRUE(is_free_of_self_intersections(at_one));
        }
      }
    }
  }
}

// A flat n x n grid of unit quads in the plane z = 0.
Mesh flat_grid(int n) {
  std::vector<Vector3> points;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) points.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  }
  std::vector<std::vector<int>> quads;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int i = y * (n + 1) + x;
      quads.push_back({i, i + 1, i + n + 2, i + n + 1});
    }
  }
  return test::mesh_from_polygons(points, quads);
}

// Two five-sided pyramids base to base: the apexes have five edges, the
// rim vertices four.
Mesh pentagonal_bipyramid() {
  std::vector<Vector3> points;
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i) * 1.2566371f;
    points.push_back({std::cos(a), 0, std::sin(a)});
  }
  points.push_back({0, 1, 0});
  points.push_back({0, -1, 0});
  std::vector<std::vector<int>> triangles;
  for (int i = 0; i < 5; ++i) {
    triangles.push_back({5, (i + 1) % 5, i});
    triangles.push_back({6, i, (i + 1) % 5});
  }
  return test::mesh_from_polygons(points, triangles);
}

// Corners with more than three edges have faces that touch the corner
// without bordering a band end. They take the neighbours' slid vertices into
// their outlines, so the corner closes like a box corner does.
TEST(BevelFaces, CornersWithMoreThanThreeEdgesCloseCleanly) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::vector<std::size_t> faces;
    test::MeshShape shape;
    // New faces with 1 and with 3 segments: the bands, the strips between
    // band ends and the fill of a corner with five edges.
    std::size_t new_faces[2];
    // Corners of the chosen faces still in the result (a corner with five
    // edges stays in the two faces away from the band ends).
    std::size_t corners_left;
  };
  constexpr test::MeshShape kSheet{.closed = false, .euler = 1, .positive_volume = false};
  const std::vector<Case> cases{
      {"quad sphere, centre of a side", *build_sphere_mesh(8, false), {4}, {}, {8, 24}, 0},
      {"box cut 2 x 2, one corner with three edges", test::grid_cube_mesh(2), {0}, {}, {7, 21}, 0},
      {"flat grid, middle quad", flat_grid(3), {4}, kSheet, {8, 24}, 0},
      // The quad between them is offset along one side and takes slid
      // vertices at its opposite corner.
      {"flat grid, two quads at opposite corners of a third", flat_grid(5), {6, 17}, kSheet, {16, 48}, 0},
      {"bipyramid, apex with five edges", pentagonal_bipyramid(), {0}, {}, {7, 19}, 1},
  };
  for (const auto& c : cases) {
    for (const std::uint8_t segments : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << int(segments) << " segments");
      ScopedSeededIds ids(7);
      IdSet chosen;
      IdSet corners;
      for (const auto index : c.faces) {
        chosen.insert(c.mesh.faces[index].id);
        corners.insert(c.mesh.faces[index].vertex_ids.begin(), c.mesh.faces[index].vertex_ids.end());
      }
      const auto result = bevel_faces(c.mesh, chosen, 0.1f, segments, true);
      EXPECT_TRUE(result);
      if (!result) continue;
      const Mesh& out = result->mesh;
      EXPECT_TRUE(test::is_sound_mesh(out, c.shape));
      EXPECT_EQ(test::open_side_count(out), test::open_side_count(c.mesh)) << "no new hole";
      IdSet used;
      for (const auto& face : out.faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
      EXPECT_EQ(used.size(), out.vertices.size()) << "loose vertices";
      // Exactly the new faces are selected; every input face survives.
      IdSet input_faces;
      for (const auto& face : c.mesh.faces) input_faces.insert(face.id);
      for (const auto& face : out.faces)
        EXPECT_NE(input_faces.contains(face.id), result->result_faces.contains(face.id));
      EXPECT_EQ(out.faces.size(), c.mesh.faces.size() + result->result_faces.size());
      EXPECT_EQ(result->result_faces.size(), c.new_faces[segments == 1 ? 0 : 1]);
      EXPECT_EQ(std::count_if(corners.begin(), corners.end(), [&](const Uuid& id) { return used.contains(id); }),
                static_cast<std::ptrdiff_t>(c.corners_left));
    }
  }
}

// The grid's quads map uv (0, 0) - (1, 1) onto their unit squares, so a
// slid corner taken over by a diagonal face keeps uv = position - origin.
TEST(BevelFaces, FaceTakingSlidCornersInterpolatesItsUvs) {
  ScopedSeededIds ids(8);
  const Mesh grid = flat_grid(3);
  const auto result = bevel_faces(grid, {grid.faces[4].id}, 0.1f, 2, true);
  ASSERT_TRUE(result);
  std::size_t reshaped = 0;
  for (const auto& face : result->mesh.faces) {
    if (result->result_faces.contains(face.id) || face.vertex_ids.size() != 5) continue;
    ++reshaped;
    ASSERT_EQ(face.uvs.size(), 5u);
    Vector2 origin{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    for (const auto& id : face.vertex_ids) {
      const Vector3 p = test::position_of(result->mesh, id);
      origin = {std::min(origin.x, std::floor(p.x)), std::min(origin.y, std::floor(p.y))};
    }
    for (std::size_t i = 0; i < 5; ++i) {
      const Vector3 p = test::position_of(result->mesh, face.vertex_ids[i]);
      EXPECT_NEAR(face.uvs[i].x, p.x - origin.x, 1e-5f);
      EXPECT_NEAR(face.uvs[i].y, p.y - origin.y, 1e-5f);
    }
  }
  EXPECT_EQ(reshaped, 4u);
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
