// The triangles every writer exports a face as: n - 2 of them, each facing
// the polygon with area where a cover of that kind exists, together
// covering it exactly once.
#include "rulka/core/modeling/polygon_triangles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace rulka {
namespace RULKA_UNITY_ID {

// Twice the signed area of triangle (a, b, c) in the x-y plane.
double twice_area(Vector3 a, Vector3 b, Vector3 c) {
  return (double{b.x} - a.x) * (double{c.y} - a.y) - (double{b.y} - a.y) * (double{c.x} - a.x);
}

TEST(PolygonTriangles, CoverEachPolygonOnceWithItsWinding) {
  struct Case {
    std::string name;
    std::vector<Vector3> corners;  // counter-clockwise in z = 0
    bool fan_from_first;           // the plain fan is the answer
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true},
      {"convex hexagon", {{2, 0, 0}, {3, 1, 0}, {3, 2, 0}, {2, 3, 0}, {0, 2, 0}, {0, 1, 0}}, true},
      // The L from the corner beside its inner corner: the first corner's
      // fan would turn one triangle over.
      {"L from beside its inner corner", {{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}}, false},
      // A vertex on a straight side, second: the first fan triangle would
      // have no area.
      {"vertex on a side", {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
      // Every corner's fan fails: a comb, ear-clipped.
      {"comb",
       {{0, 0, 0},
        {5, 0, 0},
        {5, 2, 0},
        {4, 2, 0},
        {4, 1, 0},
        {3, 1, 0},
        {3, 2, 0},
        {2, 2, 0},
        {2, 1, 0},
        {1, 1, 0},
        {1, 2, 0},
        {0, 2, 0}},
       false},
  };
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (const Case& c : cases) {
    polygon_triangles(c.corners, triangles);
    const std::size_t n = c.corners.size();
    ASSERT_EQ(triangles.size(), n - 2) << c.name;
    double polygon = 0, covered = 0;
    for (std::size_t i = 0; i < n; ++i) polygon += twice_area({0, 0, 0}, c.corners[i], c.corners[(i + 1) % n]);
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const auto& t = triangles[k];
      const double area = twice_area(c.corners[t[0]], c.corners[t[1]], c.corners[t[2]]);
      // Facing the polygon with area: the triangles' areas then add up to
      // the polygon's only when they cover it once.
      EXPECT_GT(area, 1e-9) << c.name << " triangle " << k;
      covered += area;
      if (c.fan_from_first) {
        EXPECT_EQ(
            t, (std::array<std::uint32_t, 3>{0, static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(k + 2)}))
            << c.name;
      }
    }
    EXPECT_NEAR(covered, polygon, 1e-9 * polygon) << c.name;
  }
  // Fewer than three corners give nothing; a self-crossing outline the
  // plain fan.
  polygon_triangles(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, triangles);
  EXPECT_TRUE(triangles.empty());
  polygon_triangles(std::vector<Vector3>{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, triangles);
  EXPECT_EQ(triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
