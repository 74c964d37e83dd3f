/*
 * Checks how a profile of (radius, height) points is smoothed and revolved around the y axis into
 * a mesh. Smoothing comes first and fixes the number of rings. Neighbouring rings are then joined
 * by bands of quads, points on the axis become single vertices with fans of triangles, and open
 * ends may be closed by caps. The expected counts follow from these rules, and the orientation is
 * checked for profiles drawn in both directions.
 */
#include "rulka/core/primitives/lathe_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/primitives/lathe_profile.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(LatheProfile, ResamplesEachSpanAndClampsBelowZero) {
  const std::vector<Vector2> points{{0, 0}, {0, 1}, {3, 2}};
  const auto smooth = smooth_lathe_profile(points, 4);
  // Two spans of 4 steps plus the starting point give 2 * 4 + 1 = 9 points. The given points
  // therefore reappear at indices 0, 4 and 8.
  ASSERT_EQ(smooth.size(), 9u);
  EXPECT_EQ(smooth[0], points[0]);
  // The first span overshoots to negative radii, which are clamped.
  for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(smooth[i].x, 0.0f);
  EXPECT_NEAR(smooth[4].y, 1.0f, 1e-6f);
  EXPECT_NEAR(smooth[8].x, 3.0f, 1e-6f);
  EXPECT_NEAR(smooth[8].y, 2.0f, 1e-6f);
  for (const Vector2& p : smooth) EXPECT_GE(p.y, 0.0f);

  // One step per span adds no points, and 0 behaves the same: the profile comes back unchanged.
  EXPECT_EQ(smooth_lathe_profile(points, 1), points);
  EXPECT_EQ(smooth_lathe_profile(points, 0), points);
  const std::vector<Vector2> one{{1, 1}};
  // A single point has no span to resample, so it is returned as it is.
  EXPECT_EQ(smooth_lathe_profile(one, 8), one);
}

// Every face's normal points away from the axis (side walls) or along the
// given direction (flat caps at the ends).
void expect_faces_point_outward(const Mesh& mesh, float bottom, float top) {
  std::map<Uuid, Vector3> at;
  for (const Vertex& v : mesh.vertices) at[v.id] = v.position;
  for (const Face& f : mesh.faces) {
    std::vector<Vector3> corners;
    Vector3 centre{};
    for (const Uuid& id : f.vertex_ids) {
      corners.push_back(at.at(id));
      centre += corners.back();
    }
    // The mean of the corners stands for the face's position in both direction tests below.
    centre = centre / static_cast<float>(corners.size());
    const auto n = polygon_unit_normal(corners);
    // A fatal assertion leaves only this helper. The calling test goes on after it.
    ASSERT_TRUE(n);
    // A nearly vertical normal marks a cap, which must point away from the middle height. For a
    // tube from 0 to 2 the top gives 1 * (2 - 1) = 1 and the bottom -1 * (0 - 1) = 1, both
    // positive.
    if (std::fabs(n->y) > 0.99f) {
      EXPECT_GT(n->y * (centre.y - (bottom + top) / 2), 0) << "cap faces inward";
    } else {
      // For a wall, the horizontal part of the normal must point the same way as the line from the
      // axis to the face.
      EXPECT_GT(n->x * centre.x + n->z * centre.z, 0) << "wall faces the axis";
    }
  }
}

TEST(LatheBuilder, ATubeFacesOutwardWhicheverWayTheProfileIsDrawn) {
  const std::vector<Vector2> up{{1, 0}, {1, 2}};
  const std::vector<Vector2> down{{1, 2}, {1, 0}};
  for (const auto* profile : {&up, &down}) {
    const Mesh capped = *build_lathe_mesh(*profile, 8, 1, true, true);
    // Two profile points give two rings of 8. The faces are 8 wall quads and 2 caps.
    EXPECT_EQ(capped.vertices.size(), 16u);
    ASSERT_EQ(capped.faces.size(), 10u);
    // The caps come after the walls in the list, and each is a single polygon with 8 corners.
    EXPECT_EQ(capped.faces[8].vertex_ids.size(), 8u);
    EXPECT_EQ(capped.faces[9].vertex_ids.size(), 8u);
    EXPECT_TRUE(test::is_closed_outward_mesh(capped));
    EXPECT_TRUE(test::edges_match_faces(capped));
    EXPECT_TRUE(validate_mesh(capped));
    expect_faces_point_outward(capped, 0, 2);

    const Mesh open = *build_lathe_mesh(*profile, 8, 1, false, false);
    EXPECT_EQ(open.faces.size(), 8u);
    expect_faces_point_outward(open, 0, 2);
  }
}

TEST(LatheBuilder, AxisEndsBecomeFansAndTakeNoCaps) {
  // Both ends have radius 0, so the surface already closes there and the cap flags have nothing to
  // add.
  const std::vector<Vector2> profile{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const bool reversed : {false, true}) {
    std::vector<Vector2> points = profile;
    if (reversed) std::reverse(points.begin(), points.end());
    const Mesh mesh = *build_lathe_mesh(points, 6, 1, true, true);
    // One vertex for each end on the axis, plus two rings of 6.
    EXPECT_EQ(mesh.vertices.size(), 2u + 2 * 6);
    ASSERT_EQ(mesh.faces.size(), 18u);  // two fans of 6 and one band of 6 quads
    std::size_t triangles = 0;
    // The comparison counts as 0 or 1, so the sum is the number of triangles: two fans of 6.
    for (const Face& f : mesh.faces) triangles += f.vertex_ids.size() == 3;
    EXPECT_EQ(triangles, 12u);
    EXPECT_TRUE(test::is_closed_outward_mesh(mesh));
    EXPECT_TRUE(test::has_unique_ids(mesh));
  }
}

TEST(LatheBuilder, ConsecutiveAxisPointsMakeNothingBetweenThem) {
  const std::vector<Vector2> profile{{1, 0}, {0, 1}, {0, 2}, {1, 3}};
  const Mesh mesh = *build_lathe_mesh(profile, 4, 1, false, false);
  // Each of the two axis points gives one vertex where the others give a ring of 4.
  EXPECT_EQ(mesh.vertices.size(), 4u + 1 + 1 + 4);
  EXPECT_EQ(mesh.faces.size(), 8u);  // two fans, nothing on the axis
}

TEST(LatheBuilder, RingsRunFromXTowardsZ) {
  const std::vector<Vector2> profile{{2, 5}, {2, 1}};
  for (const std::uint32_t segments : {0u, 1u, 2u, 3u, 5u}) {
    const Mesh mesh = *build_lathe_mesh(profile, segments, 1, false, false);
    // Fewer than three segments cannot enclose an area, so 0, 1 and 2 are raised to 3.
    const std::size_t n = std::max<std::size_t>(segments, 3);
    ASSERT_EQ(mesh.vertices.size(), 2 * n);
    for (std::size_t k = 0; k < n; ++k) {
      // The first ring belongs to the first profile point, at height 5. It starts on +X at k = 0
      // and the angle grows towards +Z. The comparison is exact, so the rounding of this
      // expression matters too.
      const float a = static_cast<float>(k) / static_cast<float>(n) * 6.2831855f;
      EXPECT_EQ(mesh.vertices[k].position, (Vector3{2 * std::cos(a), 5, 2 * std::sin(a)}));
    }
  }
}

TEST(LatheBuilder, SmoothsTheProfileBeforeRevolving) {
  const std::vector<Vector2> profile{{1, 0}, {2, 1}, {1, 2}};
  const Mesh mesh = *build_lathe_mesh(profile, 4, 3, true, true);
  // Three points with 3 steps per span give 2 * 3 + 1 = 7 rings, and between them 6 bands of 4
  // quads.
  EXPECT_EQ(mesh.vertices.size(), 7u * 4);
  EXPECT_EQ(mesh.faces.size(), 6u * 4 + 2);
  EXPECT_TRUE(test::is_closed_outward_mesh(mesh));
}

TEST(LatheBuilder, ShortProfilesGiveAnEmptyMeshAndLargeCountsAreRefused) {
  const std::vector<Vector2> one{{1, 1}};
  const Mesh empty = *build_lathe_mesh(one, 16, 1, true, true);
  EXPECT_TRUE(empty.vertices.empty());
  EXPECT_TRUE(empty.faces.empty());
  // Even a mesh without geometry gets an id of its own.
  EXPECT_FALSE(empty.id.is_nil());
  EXPECT_TRUE(build_lathe_mesh({}, 16, 1, true, true)->faces.empty());

  const std::vector<Vector2> tube{{1, 0}, {1, 2}};
  EXPECT_TRUE(build_lathe_mesh(tube, kMaxSegmentCount, 1, true, true));
  EXPECT_EQ(build_lathe_mesh(tube, kMaxSegmentCount + 1, 1, true, true).error(), MeshBuildError::too_many_segments);
  // One point alone would give an empty mesh, so this shows that the count is checked before the
  // profile's length.
  EXPECT_EQ(build_lathe_mesh(one, 70000, 1, true, true).error(), MeshBuildError::too_many_segments);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
