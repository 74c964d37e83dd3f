#include "rulka/core/bevel/self_intersection.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(SegmentCrossesTriangle, CountsOnlyStrictInteriorCrossings) {
  const Vector3 t0{0, 0, 0}, t1{4, 0, 0}, t2{0, 4, 0};
  struct Case {
    Vector3 p, q;
    bool crosses;
    const char* what;
  };
  const Case cases[] = {
      {{1, 1, -1}, {1, 1, 1}, true, "through the interior"},
      {{1, 1, 1}, {1, 1, -1}, true, "either direction"},
      {{1, 1, 0}, {1, 1, 1}, false, "ends on the plane"},
      {{1, 1, -1}, {1, 1, 0}, false, "ends on the plane from below"},
      {{2, 0, -1}, {2, 0, 1}, false, "through an edge"},
      {{0, 0, -1}, {0, 0, 1}, false, "through a corner"},
      {{5, 5, -1}, {5, 5, 1}, false, "beside the triangle"},
      {{1, 1, 1}, {2, 1, 1}, false, "parallel to the plane"},
      {{1, 1, 0.5f}, {1, 1, 2}, false, "short of the plane"},
  };
  for (const Case& c : cases) EXPECT_EQ(segment_crosses_triangle(c.p, c.q, t0, t1, t2), c.crosses) << c.what;
}

// Two separate quads (no shared vertex) in one mesh.
Mesh two_quads(std::array<Vector3, 4> a, std::array<Vector3, 4> b) {
  std::vector<Vector3> points(a.begin(), a.end());
  points.insert(points.end(), b.begin(), b.end());
  return test::mesh_from_polygons(points, {{0, 1, 2, 3}, {4, 5, 6, 7}});
}

TEST(SelfIntersection, SoundMeshesPass) {
  ScopedSeededIds ids(7);
  EXPECT_TRUE(is_free_of_self_intersections(test::quad_mesh()));
  EXPECT_TRUE(is_free_of_self_intersections(test::quad_grid_mesh(6, 5)));
  EXPECT_TRUE(is_free_of_self_intersections(test::cube_mesh()));
  EXPECT_TRUE(is_free_of_self_intersections(Mesh{}));
  // A concave n-gon is never tested against itself.
  EXPECT_TRUE(is_free_of_self_intersections(
      test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}}, {{0, 1, 2, 3, 4}})));
}

TEST(SelfIntersection, CrossingAndOverlappingFacesFail) {
  ScopedSeededIds ids(8);
  const std::array<Vector3, 4> flat{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}};
  // Piercing: a vertical quad through the middle of a flat one.
  EXPECT_FALSE(is_free_of_self_intersections(two_quads(flat, {{{1, -1, -1}, {1, 3, -1}, {1, 3, 1}, {1, -1, 1}}})));
  // Coplanar overlap, and a coplanar quad whose first corner lies on the other's edge.
  EXPECT_FALSE(is_free_of_self_intersections(two_quads(flat, {{{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}})));
  EXPECT_FALSE(is_free_of_self_intersections(two_quads(flat, {{{2, 1, 0}, {4, 1, 0}, {4, 1.5f, 0}, {2, 1.5f, 0}}})));
  // Parallel but apart, and side by side: no intersection.
  EXPECT_TRUE(is_free_of_self_intersections(two_quads(flat, {{{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}}})));
  EXPECT_TRUE(is_free_of_self_intersections(two_quads(flat, {{{3, 0, 0}, {5, 0, 0}, {5, 2, 0}, {3, 2, 0}}})));
  // An invalid mesh is refused like an intersecting one.
  Mesh broken = test::quad_mesh();
  broken.faces[0].vertex_ids.push_back(new_uuid());
  EXPECT_FALSE(is_free_of_self_intersections(broken));
}

TEST(SelfIntersection, NeighboursFoldedOntoEachOtherFail) {
  ScopedSeededIds ids(9);
  // Two triangles sharing the edge 0-1, the second folded back over the first.
  EXPECT_FALSE(is_free_of_self_intersections(
      test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {2, 1, 0}}, {{0, 1, 2}, {1, 0, 3}})));
  // Sharing one corner, lying across each other in one plane.
  EXPECT_FALSE(is_free_of_self_intersections(
      test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {4, 1, 0}, {1, 4, 0}}, {{0, 1, 2}, {0, 3, 4}})));
  // The same two triangles unfolded (opposite sides of the shared edge) pass.
  EXPECT_TRUE(is_free_of_self_intersections(
      test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {2, -1, 0}}, {{0, 1, 2}, {1, 0, 3}})));
  // A neighbour whose far edge pierces the other triangle.
  EXPECT_FALSE(is_free_of_self_intersections(
      test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 1}}, {{0, 1, 2}, {0, 3, 4}})));
}

// The pairwise test exactly as the unaccelerated version runs it, for
// triangles that share no vertex.
bool brute_force_intersects(const std::vector<std::array<Vector3, 3>>& triangles) {
  constexpr float eps = 1e-4f;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    for (std::size_t j = i + 1; j < triangles.size(); ++j) {
      const auto& a = triangles[i];
      const auto& b = triangles[j];
      bool apart = false;
      for (int k = 0; k < 3; ++k) {
        const auto c = [k](Vector3 v) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
        const float amin = std::min({c(a[0]), c(a[1]), c(a[2])}), amax = std::max({c(a[0]), c(a[1]), c(a[2])});
        const float bmin = std::min({c(b[0]), c(b[1]), c(b[2])}), bmax = std::max({c(b[0]), c(b[1]), c(b[2])});
        if (!(amax >= bmin - eps && bmax >= amin - eps)) apart = true;
      }
      if (apart) continue;
      for (int e = 0; e < 3; ++e) {
        if (segment_crosses_triangle(a[e], a[(e + 1) % 3], b[0], b[1], b[2])) return true;
        if (segment_crosses_triangle(b[e], b[(e + 1) % 3], a[0], a[1], a[2])) return true;
      }
    }
  }
  return false;
}

TEST(SelfIntersection, GridAgreesWithEveryPairOnRandomSoups) {
  ScopedSeededIds ids(10);
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> centre(-4.0f, 4.0f);
  std::uniform_real_distribution<float> offset(-0.6f, 0.6f);
  int hits = 0;
  for (int round = 0; round < 60; ++round) {
    const int count = 5 + round;
    std::vector<Vector3> points;
    std::vector<std::vector<int>> faces;
    std::vector<std::array<Vector3, 3>> triangles;
    for (int t = 0; t < count; ++t) {
      const Vector3 c{centre(rng), centre(rng), centre(rng)};
      std::array<Vector3, 3> tri;
      for (auto& p : tri) p = c + Vector3{offset(rng), offset(rng), offset(rng)};
      const Vector3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
      if (dot(n, n) < 1e-2f) continue;  // well-shaped triangles only: no coplanar corner cases
      faces.push_back(
          {static_cast<int>(points.size()), static_cast<int>(points.size()) + 1, static_cast<int>(points.size()) + 2});
      points.insert(points.end(), tri.begin(), tri.end());
      triangles.push_back(tri);
    }
    const bool expected = !brute_force_intersects(triangles);
    hits += expected ? 0 : 1;
    EXPECT_EQ(is_free_of_self_intersections(test::mesh_from_polygons(points, faces)), expected) << round;
  }
  EXPECT_GT(hits, 5);  // both answers occur
  EXPECT_LT(hits, 60);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
