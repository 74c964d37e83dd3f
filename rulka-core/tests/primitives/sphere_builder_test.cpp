/*
 * Checks spheres and capsules built from a cube whose six sides carry an n x n grid. The segment
 * count decides n, and n decides the number of vertices, edges and faces. The points are then
 * placed on a unit sphere, or on a capsule of half width 0.5 and half height 1. Whether n is even
 * or odd matters, because only an even grid has a point in the middle of each side.
 */
#include "rulka/core/primitives/sphere_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "rulka/core/mesh/mesh_validity.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(SphereBuilder, GridSizeFollowsTheSegmentCount) {
  struct Case {
    std::uint32_t segments;
    std::size_t n;
  };
  // The pairs match a third of the segments, rounded to the nearest whole number and at least 3:
  // 10 / 3 gives 3, 11 / 3 gives 4 and 32 / 3 gives 11.
  for (const Case c : {Case{0, 3}, Case{8, 3}, Case{10, 3}, Case{11, 4}, Case{16, 5}, Case{32, 11}, Case{96, 32}}) {
    SCOPED_TRACE(c.segments);
    for (const bool capsule : {false, true}) {
      const auto mesh = build_sphere_mesh(c.segments, capsule);
      ASSERT_TRUE(mesh);
      // The sides share their border vertices, which leaves 6n² + 2. Together with 12n² edges and
      // 6n² faces this gives 2 in Euler's formula, as for any closed surface without holes through
      // it.
      EXPECT_EQ(mesh->vertices.size(), 6 * c.n * c.n + 2);
      EXPECT_EQ(mesh->faces.size(), 6 * c.n * c.n);
      EXPECT_EQ(mesh->edges.size(), 12 * c.n * c.n);
    }
  }
}

TEST(SphereBuilder, IsAClosedOutwardQuadMeshWithDistinctPoints) {
  for (const std::uint32_t segments : {0u, 11u, 16u}) {
    for (const bool capsule : {false, true}) {
      SCOPED_TRACE(testing::Message() << segments << (capsule ? " capsule" : " sphere"));
      const Mesh mesh = *build_sphere_mesh(segments, capsule);
      EXPECT_TRUE(test::is_closed_outward_mesh(mesh));
      EXPECT_TRUE(test::edges_match_faces(mesh));
      EXPECT_TRUE(test::has_unique_ids(mesh));
      EXPECT_TRUE(validate_mesh(mesh));
      // Collects exact positions. If two sides of the cube each made their own copy of a border
      // point, the set would be smaller than the vertex list.
      std::set<std::tuple<float, float, float>> points;
      for (const Vertex& v : mesh.vertices) points.insert({v.position.x, v.position.y, v.position.z});
      EXPECT_EQ(points.size(), mesh.vertices.size());
      for (const Face& f : mesh.faces) {
        // Every quad covers the whole unit square, so the UVs do not run on from face to face.
        EXPECT_EQ(f.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        EXPECT_FALSE(f.material_id);
      }
      for (const Edge& e : mesh.edges) EXPECT_EQ(e.crease, 0.0f);
    }
  }
}

TEST(SphereBuilder, SphereHasUnitRadiusAndCornersOnTheCubeDiagonals) {
  const Mesh mesh = *build_sphere_mesh(10, false);
  for (const Vertex& v : mesh.vertices) EXPECT_NEAR(std::sqrt(dot(v.position, v.position)), 1.0, 1e-6);
  // A cube corner has three coordinates of equal size, so at unit length each is 1 / √3, about
  // 0.577.
  const float d = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(mesh.vertices[0].position.x, d, 1e-6f);  // lattice (n, -n, n) of the +X face
  EXPECT_NEAR(mesh.vertices[0].position.y, -d, 1e-6f);
  EXPECT_NEAR(mesh.vertices[0].position.z, d, 1e-6f);
}

// Compares exactly, so a point that is off by rounding does not count.
bool has_point(const Mesh& mesh, Vector3 p) {
  for (const Vertex& v : mesh.vertices) {
    if (v.position == p) return true;
  }
  return false;
}

TEST(SphereBuilder, EvenGridsReachTheAxesAndBoundTheCapsuleExactly) {
  for (const std::uint32_t segments : {11u, 14u}) {  // n = 4 (even), n = 5 (odd)
    const bool even = segments == 11;
    // With n = 4 a grid point sits at the centre of the +X side and lands on (1, 0, 0). With n = 5
    // that centre lies inside a cell, so no vertex reaches it.
    EXPECT_EQ(has_point(*build_sphere_mesh(segments, false), {1, 0, 0}), even);
    const Mesh capsule = *build_sphere_mesh(segments, true);
    // The limits start far outside the shape and the wrong way round, so the first vertex replaces
    // them all.
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Vertex& v : capsule.vertices) {
      lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
      hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    if (even) {
      EXPECT_EQ(lo, (Vector3{-0.5f, -1, -0.5f}));
      EXPECT_EQ(hi, (Vector3{0.5f, 1, 0.5f}));
    } else {
      // Without points on the axes, an odd grid stays strictly inside the exact bounds.
      EXPECT_GT(lo.x, -0.5f);
      EXPECT_GT(lo.y, -1.0f);
      EXPECT_LT(hi.y, 1.0f);
    }
  }
}

TEST(SphereBuilder, RefusesSegmentCountsAboveTheBound) {
  // The limit itself is still accepted; one more is refused.
  EXPECT_TRUE(build_sphere_mesh(kMaxSegmentCount, false));
  EXPECT_EQ(build_sphere_mesh(kMaxSegmentCount + 1, false).error(), MeshBuildError::too_many_segments);
  EXPECT_EQ(build_sphere_mesh(65535, true).error(), MeshBuildError::too_many_segments);
  EXPECT_EQ(mesh_build_error_text(MeshBuildError::too_many_segments), "segment count above 256");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
