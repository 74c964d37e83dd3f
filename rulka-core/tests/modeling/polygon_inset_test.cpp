#include "rulka/core/modeling/polygon_inset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "rulka/core/modeling/polygon_corner_filters.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

std::vector<Vector3> square(float half) {
  return {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
}

TEST(PolygonInsetLimit, Cases) {
  const float sqrt2 = std::sqrt(2.0f);
  struct Case {
    const char* name;
    std::vector<Vector3> corners;
    std::optional<float> limit;
  };
  // The L's corner average is (1, 1); its farthest corners lie sqrt(2) away.
  const Case cases[] = {
      {"right triangle", {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}, 0.76f},
      {"2 x 2 square", square(1), 0.95f},
      {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 0.95f * sqrt2},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, std::nullopt},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, std::nullopt},
      {"tiny triangle", {{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto limit = polygon_inset_limit(c.corners);
    ASSERT_EQ(limit.has_value(), c.limit.has_value());
    if (limit) {
      EXPECT_NEAR(*limit, *c.limit, 1e-5f);
    }
  }
}

TEST(InsetPolygonCorners, SquareMovesInwardUpToTheCentroidCap) {
  const auto half = inset_polygon_corners(square(1), 0.5f, 0);
  ASSERT_EQ(half.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::fabs(half[i].x), 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs(half[i].y), 0.5f, 1e-6f);
  }
  // Far beyond the limit: each corner stops at 0.05 of its distance to the
  // centre.
  for (const Vector3& p : inset_polygon_corners(square(1), 5.0f, 0)) {
    EXPECT_NEAR(std::fabs(p.x), 0.05f, 1e-6f);
    EXPECT_NEAR(std::fabs(p.y), 0.05f, 1e-6f);
  }
  // The bevel mode keeps a corner within 45% of its sides.
  const auto bevel = inset_polygon_corners(square(0.5f), 1.0f, 1);
  const auto original = square(0.5f);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_LE(std::fabs(bevel[i].x - original[i].x), 0.45f + 1e-6f);
    EXPECT_LE(std::fabs(bevel[i].y - original[i].y), 0.45f + 1e-6f);
  }
}

TEST(InsetPolygonCorner, StayingAndStraightCorners) {
  // At every size alike: the lengths below which the inset counts none go
  // with the polygon's.
  for (const float scale : {1.0f, 1e-3f, 1e3f}) {
    SCOPED_TRACE(scale);
    const auto corners = square(scale);
    const Vector3 up{0, 0, 1};
    // A corner at the centroid, or a distance of 1e-4 or less, stays.
    EXPECT_EQ(inset_polygon_corner(corners, 0, corners[0], up, 0.5f * scale, 0), corners[0]);
    EXPECT_EQ(inset_polygon_corner(corners, 0, {0, 0, 0}, up, 1e-4f * scale, 0), corners[0]);
    EXPECT_EQ(inset_polygon_corner(corners, 0, {0, 0, 0}, up, std::nanf(""), 0), corners[0]);
    // A small distance moves it.
    const Vector3 small = inset_polygon_corner(corners, 0, {0, 0, 0}, up, 0.05f * scale, 0);
    EXPECT_NEAR(small.x / scale, -0.95f, 1e-5f);
    EXPECT_NEAR(small.y / scale, -0.95f, 1e-5f);
    // A straight corner moves straight towards the centroid.
    std::vector<Vector3> with_midpoint{{-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (Vector3& p : with_midpoint) p = p * scale;
    const Vector3 moved = inset_polygon_corner(with_midpoint, 1, {0, 0, 0}, up, 0.5f * scale, 0);
    EXPECT_NEAR(moved.x / scale, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.y / scale, -0.5f, 1e-6f);
  }
}

TEST(EdgeInwardNormal, TowardsThePointElseAcrossTheNormal) {
  EXPECT_EQ(edge_inward_normal({0, 0, 0}, {2, 0, 0}, {1, 5, 0}, {0, 0, 1}), (Vector3{0, 1, 0}));
  EXPECT_EQ(edge_inward_normal({0, 0, 0}, {2, 0, 0}, {7, 0, 0}, {0, 0, 1}), (Vector3{0, 1, 0}));
  // A point beyond the side (the corner average of a polygon bent around
  // it) does not turn it outward: the winding about the normal tells.
  EXPECT_EQ(edge_inward_normal({0, 0, 0}, {2, 0, 0}, {1, -5, 0}, {0, 0, 1}), (Vector3{0, 1, 0}));
  EXPECT_EQ(edge_inward_normal({0, 0, 0}, {1e-5f, 0, 0}, {0, 1, 0}, {0, 0, 1}), (Vector3{}));
}

TEST(ConvexPolygonFilters, ConvexityDistanceAndCorners) {
  const std::vector<Vector2> quad{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const std::vector<Vector2> reversed(quad.rbegin(), quad.rend());
  const std::vector<Vector2> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  EXPECT_TRUE(keep_if_convex_polygon(quad));
  EXPECT_TRUE(keep_if_convex_polygon(reversed));
  EXPECT_FALSE(keep_if_convex_polygon(ell));
  EXPECT_FALSE(keep_if_convex_polygon(std::nullopt));
  EXPECT_TRUE(keep_if_convex_polygon(std::vector<Vector2>{{0, 0}, {1, 0}, {2, 0}}));

  EXPECT_NEAR(max_safe_inset_distance(Vector2{0, 0}, 7.0f, quad), 0.95f, 1e-6f);
  EXPECT_EQ(max_safe_inset_distance(std::nullopt, 7.0f, quad), 7.0f);
  const std::vector<Vector2> speck{{0, 0}, {1e-5f, 0}, {0, 1e-5f}};
  EXPECT_TRUE(std::isinf(max_safe_inset_distance(Vector2{0, 0}, 7.0f, speck)));

  const std::vector<Vector2> with_midpoint{{-1, -1}, {0, -1}, {1, -1}, {1, 1}, {-1, 1}};
  EXPECT_EQ(filter_polygon_corners(with_midpoint), (std::vector<std::size_t>{0, 2, 3, 4}));
  EXPECT_EQ(filter_polygon_corners(std::vector<Vector2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
            (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(filter_polygon_corners(std::nullopt).empty());
  const std::vector<Vector2> repeated{{0, 0}, {0, 0}, {1, 0}, {0, 1}};
  EXPECT_FALSE(is_polygon_corner(repeated, 0));
  EXPECT_FALSE(is_polygon_corner(repeated, 1));
  EXPECT_TRUE(is_polygon_corner(repeated, 2));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
