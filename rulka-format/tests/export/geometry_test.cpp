#include "rulka/format/export/geometry.hpp"

#include <gtest/gtest.h>

#include <random>

#include "export/polygon_rows.hpp"
#include "export_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using Triangles = std::vector<ExportTriangle>;

// The unit cube around the origin, twelve triangles wound outward.
const std::vector<Vector3> kCube{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const Triangles kCubeTriangles{{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {2, 3, 7}, {2, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

std::vector<std::array<std::size_t, 3>> as_indices(const Triangles& triangles) {
  std::vector<std::array<std::size_t, 3>> out;
  for (const auto& t : triangles) out.push_back({t[0], t[1], t[2]});
  return out;
}

TEST(OrientExportTriangles, CubeWithAnyTrianglesReversedEndsClosedAndOutward) {
  std::mt19937 random(3);
  for (int round = 0; round < 64; ++round) {
    Triangles triangles = kCubeTriangles;
    for (auto& t : triangles) {
      if (random() % 2) std::swap(t[1], t[2]);
    }
    if (round == 0) {
      for (auto& t : triangles) std::swap(t[1], t[2]);  // all inward
    }
    orient_export_triangles(triangles, kCube);
    ASSERT_TRUE(testing::is_closed(as_indices(triangles))) << round;
    EXPECT_GT(testing::signed_volume(as_indices(triangles), kCube), 0) << round;
    // Reversal swaps the second and third index only.
    for (std::size_t i = 0; i < triangles.size(); ++i) EXPECT_EQ(triangles[i][0], kCubeTriangles[i][0]);
  }
}

TEST(OrientExportTriangles, SmallCases) {
  const std::vector<Vector3> points{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}};
  struct Case {
    const char* name;
    Triangles in;
    Triangles out;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      // p0 . (p1 x p2) = 1 > 0: kept; reversed: negative, turned back.
      {"single positive", {{0, 1, 2}}, {{0, 1, 2}}},
      {"single negative", {{0, 2, 1}}, {{0, 1, 2}}},
      // In a plane through the origin: volume 0, winding kept.
      {"flat through origin", {{4, 0, 5}}, {{4, 0, 5}}},
      // Two triangles running the shared edge 1-2 the same way: the second
      // is reversed (then the positive volume keeps both).
      {"same direction", {{0, 1, 2}, {1, 2, 3}}, {{0, 1, 2}, {1, 3, 2}}},
  };
  for (const Case& c : cases) {
    Triangles triangles = c.in;
    orient_export_triangles(triangles, points);
    EXPECT_EQ(triangles, c.out) << c.name;
  }
}

TEST(OrientExportTriangles, ThreeTrianglesOnOneEdgeCarryNoOrientation) {
  // Three fins on the edge 0-1, all wound the same way round the edge; each
  // is a piece of its own and judged by its own volume.
  const std::vector<Vector3> points{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, -1, 1}, {0, 0, 2}};
  Triangles triangles{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}};
  orient_export_triangles(triangles, points);
  for (const auto& t : triangles) {
    const Vector3 a = points[t[0]], b = points[t[1]], c = points[t[2]];
    EXPECT_GE(dot(a, cross(b, c)), 0.0f);
  }
  EXPECT_EQ(triangles[1], (ExportTriangle{0, 3, 1}));
}

TEST(PlanarFaceUvs, Cases) {
  struct Case {
    const char* name;
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
  };
  const Case cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}, {}},
      {"unit square +z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"floor quad +y", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"square -z", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"coincident", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    const auto uvs = planar_face_uvs(c.points);
    ASSERT_EQ(uvs.size(), c.uvs.size()) << c.name;
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      EXPECT_NEAR(uvs[i].x, c.uvs[i].x, 1e-6) << c.name << " " << i;
      EXPECT_NEAR(uvs[i].y, c.uvs[i].y, 1e-6) << c.name << " " << i;
    }
  }
  // Collinear points: zero normal, projected with (0, 1, 0): first along z, second along x.
  const auto collinear = planar_face_uvs(std::vector<Vector3>{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
  ASSERT_EQ(collinear.size(), 3u);
  EXPECT_NEAR(collinear[2].x, 1.0f, 1e-6);
  EXPECT_NEAR(collinear[2].y, 1.0f, 1e-6);
}

TEST(PolygonContainsPoint, EvenOddRule) {
  const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(polygon_contains_point(square, {0.5f, 0.5f}));
  EXPECT_FALSE(polygon_contains_point(square, {1.5f, 0.5f}));
  // Level with the bottom edge: that edge counts no crossing.
  EXPECT_FALSE(polygon_contains_point(square, {0.5f, 0.0f}) && polygon_contains_point(square, {2.0f, 0.0f}));
  const std::vector<Vector2> flat{{0, 0}, {1, 0}, {2, 0}};
  EXPECT_FALSE(polygon_contains_point(flat, {0.5f, 0.0f}));
}

TEST(PolygonContainsPoint, RowsAgreeWithTheSinglePointTest) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  for (int round = 0; round < 200; ++round) {
    // Random (also self-crossing) polygons, some with horizontal edges.
    std::vector<Vector2> polygon(3 + random() % 20);  // beyond the inline room too
    for (Vector2& p : polygon) p = {coordinate(random), static_cast<float>(random() % 8) / 8.0f};
    for (int row = 0; row < 16; ++row) {
      const float y = static_cast<float>(row) / 16.0f;  // every other row level with corners
      detail::RowCrossings crossings(polygon, y);
      for (int column = 0; column < 32; ++column) {
        const float x = (static_cast<float>(column) + 0.5f) / 32.0f;
        ASSERT_EQ(crossings.contains(x), polygon_contains_point(polygon, {x, y}))
            << round << " " << row << " " << column;
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
