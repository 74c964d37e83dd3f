#include "rulka/core/modeling/fill_holes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modeling/loops/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::mesh_from_polygons;

// A ring of faces around a hole whose rim is `rim` (z = 0 unless given),
// each rim side bordered by one quad reaching outward, wound to face +z: the
// hole's filling must face +z as well.
Mesh rim_mesh(const std::vector<Vector3>& rim) {
  std::vector<Vector3> positions = rim;
  std::vector<std::vector<int>> faces;
  const int n = static_cast<int>(rim.size());
  Vector3 centre{};
  for (const Vector3& p : rim) centre += p;
  centre = centre / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const Vector3 p = rim[static_cast<std::size_t>(i)];
    positions.push_back(p + (p - centre) * 0.5f);
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    faces.push_back({i, n + i, n + j, j});  // walks rim side i -> j backwards
  }
  return mesh_from_polygons(positions, faces);
}

double filled_area(const MeshEditResult& result) { return test::signed_area_z(result.mesh, result.element_ids); }

TEST(FillHoles, ClosesBoxWithOneQuadWoundLikeItsNeighbours) {
  ScopedSeededIds ids(1);
  const Mesh open_box = test::without_faces(test::cube_mesh(), {2});
  const auto result = fill_all_holes(open_box);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->element_ids.size(), 1u);
  ASSERT_EQ(result->mesh.faces.size(), 6u);
  EXPECT_EQ(result->mesh.id, open_box.id);
  EXPECT_TRUE(result->element_ids.contains(result->mesh.faces.back().id));
  EXPECT_EQ(result->mesh.faces.back().vertex_ids.size(), 4u);
  EXPECT_TRUE(test::is_closed_outward_mesh(result->mesh));
  for (std::size_t f = 0; f < 5; ++f) EXPECT_EQ(result->mesh.faces[f], open_box.faces[f]);
  // Old edges keep their ids.
  for (const Edge& edge : open_box.edges) {
    EXPECT_NE(std::ranges::find(result->mesh.edges, edge), result->mesh.edges.end());
  }
  EXPECT_FALSE(fill_all_holes(result->mesh));
}

TEST(FillHoles, ShapeOfTheFillingFollowsTheHole) {
  ScopedSeededIds ids(2);
  std::vector<Vector3> hexagon;
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 3.0f;
    hexagon.push_back({std::cos(a), std::sin(a), 0});
  }
  std::vector<Vector3> lifted = hexagon;
  lifted[2].z = 0.01f;
  const std::vector<Vector3> l_shape{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  const std::vector<Vector3> bent_quad{{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 0}, {0, 1, 0.5f}};
  struct Case {
    const char* name;
    std::vector<Vector3> rim;
    std::size_t faces;
    std::size_t corners;
    double area;
  };
  const double hexagon_area = 3.0 * std::sqrt(3.0) / 2.0;
  for (const Case& c :
       {Case{"flat convex hexagon", hexagon, 1, 6, hexagon_area}, Case{"lifted hexagon", lifted, 4, 3, hexagon_area},
        Case{"L shape", l_shape, 4, 3, 3.0}, Case{"bent quad", bent_quad, 1, 4, 1.0}}) {
    SCOPED_TRACE(c.name);
    const Mesh ring = rim_mesh(c.rim);
    const auto result =
        fill_holes_touching_selection(ring, {test::edge_between(ring, ring.vertices[0].id, ring.vertices[1].id)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->element_ids.size(), c.faces);
    for (const Face& face : result->mesh.faces) {
      if (result->element_ids.contains(face.id)) {
        EXPECT_EQ(face.vertex_ids.size(), c.corners);
      }
    }
    // Every triangle faces +z, so the areas add up to the hole's exactly
    // when they cover it without overlap.
    EXPECT_NEAR(filled_area(*result), c.area, 1e-3);
    EXPECT_TRUE(test::is_consistently_wound(result->mesh));
    EXPECT_TRUE(test::edges_match_faces(result->mesh));
  }
}

TEST(FillHoles, NewTriangleHasTheCircleCornerLayout) {
  ScopedSeededIds ids(3);
  const Mesh ring = rim_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const auto result =
      fill_holes_touching_selection(ring, {test::edge_between(ring, ring.vertices[0].id, ring.vertices[1].id)});
  ASSERT_TRUE(result);
  const Face& face = result->mesh.faces.back();
  ASSERT_EQ(face.uvs.size(), 3u);
  EXPECT_NEAR(face.uvs[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(face.uvs[0].y, 0.5f, 1e-6f);
  EXPECT_NEAR(face.uvs[1].x, 0.25f, 1e-6f);
  EXPECT_NEAR(face.uvs[1].y, 0.9330127f, 1e-6f);
  EXPECT_FALSE(face.material_id);
}

TEST(FillHoles, SkipsHolesThatCannotBeFilled) {
  ScopedSeededIds ids(4);
  const Mesh strip = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  // A lone face: its open rim is the face itself.
  EXPECT_FALSE(fill_all_holes(test::quad_mesh()));
  EXPECT_FALSE(fill_all_holes(strip));
}

TEST(FillHoles, TwoHolesFillInEdgeOrder) {
  ScopedSeededIds ids(5);
  const Mesh box = test::without_faces(test::cube_mesh(), {0, 1});
  const auto result = fill_all_holes(box);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 2u);
  EXPECT_TRUE(test::is_closed_outward_mesh(result->mesh));
}

TEST(FillHoles, SelectionFormsPickTheirLoops) {
  ScopedSeededIds ids(6);
  const Mesh full_box = test::cube_mesh();
  const Mesh open_box = test::without_faces(full_box, {2});
  const Face& top = full_box.faces[2];
  IdSet rim;
  for (std::size_t k = 0; k < 4; ++k) {
    rim.insert(test::edge_between(open_box, top.vertex_ids[k], top.vertex_ids[(k + 1) % 4]));
  }
  IdSet one_rim_edge{*rim.begin()};
  EXPECT_TRUE(fill_holes_touching_selection(open_box, one_rim_edge));
  EXPECT_FALSE(fill_holes_touching_selection(open_box, {}));
  // An edge away from the hole.
  const Face& bottom = full_box.faces[3];
  const Uuid far = test::edge_between(open_box, bottom.vertex_ids[0], bottom.vertex_ids[1]);
  ASSERT_FALSE(rim.contains(far));
  EXPECT_FALSE(fill_holes_touching_selection(open_box, {far}));

  // A cycle of edges that faces already use on both sides: a closed box's
  // face rim is already a face, so it is not filled again.
  EXPECT_FALSE(fill_selected_edge_chains(full_box, rim));
  // Open chain, and an unknown id.
  IdSet chain = rim;
  chain.erase(chain.begin());
  EXPECT_FALSE(fill_selected_edge_chains(open_box, chain));
  IdSet unknown = rim;
  unknown.insert(new_uuid());
  EXPECT_FALSE(fill_selected_edge_chains(open_box, unknown));
  EXPECT_TRUE(fill_selected_edge_chains(open_box, rim));
}

TEST(FillHoles, CapsTheMiddleOfAClosedTube) {
  ScopedSeededIds ids(7);
  // Two stacked open boxes sharing the middle square: a closed side wall
  // with a cycle of edges round its middle, each edge between two faces.
  std::vector<Vector3> p;
  for (float z : {0.0f, 1.0f, 2.0f}) {
    for (const auto& [x, y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) p.push_back({x, y, z});
  }
  std::vector<std::vector<int>> faces;
  for (int level = 0; level < 2; ++level) {
    for (int k = 0; k < 4; ++k) {
      const int a = level * 4 + k, b = level * 4 + (k + 1) % 4;
      faces.push_back({a, b, b + 4, a + 4});
    }
  }
  const Mesh tube = mesh_from_polygons(p, faces);
  const IdSet middle = test::ids_of_edges(tube, {{4, 5}, {5, 6}, {6, 7}, {7, 4}});
  const auto result = fill_selected_edge_chains(tube, middle);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->element_ids.size(), 1u);
  EXPECT_EQ(result->mesh.faces.back().vertex_ids.size(), 4u);
}

TEST(EarClipping, TriangulatesLargeStarWithinBoundedWork) {
  // 16384 corners alternating between two radii: half the corners reflex.
  constexpr std::size_t n = 16384;
  std::vector<Vector2> star;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
    const double r = i % 2 == 0 ? 1.0 : 0.97;
    star.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  const auto triangles = ear_clip_polygon(star);
  ASSERT_EQ(triangles.size(), n - 2);
  double area = 0;
  for (const auto& t : triangles) {
    const Vector2 a = star[t[0]], b = star[t[1]], c = star[t[2]];
    const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    EXPECT_GT(twice, 0.0);
    area += 0.5 * twice;
  }
  double expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = star[i], b = star[(i + 1) % n];
    expected += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
  }
  EXPECT_NEAR(area, expected, 1e-6);
}

TEST(EarClipping, WorksAtEveryScale) {
  // An L with one reflex corner, tiny and huge: the tolerances are relative,
  // so both get the four triangles that cover the L exactly.
  for (const float scale : {1e-4f, 1.0f, 1e4f}) {
    SCOPED_TRACE(scale);
    std::vector<Vector2> l_shape;
    for (const auto& [x, y] : {std::pair{0.f, 0.f}, {2.f, 0.f}, {2.f, 1.f}, {1.f, 1.f}, {1.f, 2.f}, {0.f, 2.f}}) {
      l_shape.push_back({x * scale, y * scale});
    }
    const auto triangles = ear_clip_polygon(l_shape);
    ASSERT_EQ(triangles.size(), 4u);
    double area = 0;
    for (const auto& t : triangles) {
      const Vector2 a = l_shape[t[0]], b = l_shape[t[1]], c = l_shape[t[2]];
      area += 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    }
    EXPECT_NEAR(area / (double(scale) * scale), 3.0, 1e-4);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
