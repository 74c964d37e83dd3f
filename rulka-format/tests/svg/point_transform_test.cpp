#include "rulka/format/svg/point_transform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "rulka/format/svg/path_data.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

SvgPath square(float side) { return {{0, 0}, {side, 0}, {side, side}, {0, side}}; }

TEST(DedupPathPoints, DropsRepeatsAndTheClosingPoint) {
  struct Case {
    const char* name;
    SvgPath in;
    SvgPath want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"empty", {}, {}},
      {"one", {{1, 1}}, {{1, 1}}},
      {"all equal", {{1, 1}, {1, 1}, {1, 1.000001f}}, {{1, 1}}},
      {"closing repeat", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{0, 0}, {1, 0}, {1, 1}}},
      {"near repeat", {{0, 0}, {0.000005f, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
      {"apart", {{0, 0}, {0.00002f, 0}}, {{0, 0}, {0.00002f, 0}}},
      {"nan dropped", {{0, 0}, {nan, 1}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
      {"closing once only", {{0, 0}, {1, 0}, {8e-6f, 0}, {-8e-6f, 0}}, {{0, 0}, {1, 0}, {8e-6f, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(dedup_path_points(c.in), c.want) << c.name;
}

TEST(TransformSvgPaths, KeepsOutlinesWithArea) {
  const SvgTransform identity;
  // However small: smallness is judged against the whole drawing later.
  auto kept = transform_svg_paths({square(1), square(0.0005f), square(0.01f)}, identity);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1], square(0.0005f));

  EXPECT_TRUE(transform_svg_paths({{{0, 0}, {1, 1}, {2, 2}}}, identity).empty());  // on one line
  EXPECT_TRUE(transform_svg_paths({{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}, identity).empty());
  EXPECT_TRUE(transform_svg_paths({}, identity).empty());

  // Outlines crossing themselves keep the lobes their signed area cancels
  // (a bow-tie's are 1 each, wound apart), at the origin and far from it;
  // one walked back along itself encloses nothing and still goes.
  const SvgPath bow_tie{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  SvgPath far_bow_tie = bow_tie;
  for (Vector2& p : far_bow_tie) p = p + Vector2{1e5f, 1e5f};
  EXPECT_EQ(transform_svg_paths({bow_tie, far_bow_tie}, identity), (std::vector<SvgPath>{bow_tie, far_bow_tie}));
  EXPECT_TRUE(transform_svg_paths({{{0, 0}, {4, 0}, {2, 0}, {6, 0}}}, identity).empty());
  // Small lobes stay as a small outline does.
  EXPECT_EQ(transform_svg_paths({{{0, 0}, {0.001f, 0.001f}, {0.001f, 0}, {0, 0.001f}}}, identity).size(), 1u);

  auto closed = transform_svg_paths({{{0, 0}, {4, 0}, {0, 4}, {0, 0}}}, identity);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], (SvgPath{{0, 0}, {4, 0}, {0, 4}}));
}

TEST(TransformSvgPaths, AppliesTheMatrix) {
  const SvgTransform m{2, 0.5f, -1, 3, 10, 20};  // (x, y) -> (2x - y + 10, 0.5x + 3y + 20)
  auto moved = transform_svg_paths({{{1, 0}, {0, 1}, {1, 1}}}, m);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], (SvgPath{{12, 20.5f}, {9, 23}, {11, 23.5f}}));
  // A matrix that flattens everything onto a line drops the outline.
  EXPECT_TRUE(transform_svg_paths({square(5)}, SvgTransform{1, 1, 1, 1, 0, 0}).empty());
}

TEST(PlaceSvgPathsOnPlane, MovesFlipsAndScales) {
  const SvgPlanePlacement placement{10, 20, 0.5f};
  auto placed = place_svg_paths_on_plane({{{12, 16}, {14, 16}, {14, 12}}}, placement);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], (SvgPath{{1, 2}, {2, 2}, {2, 4}}));

  // No area test here: three points on a line stay; a point does not.
  auto line = place_svg_paths_on_plane({{{0, 0}, {1, 1}, {2, 2}}, {{5, 5}, {5, 5}}}, placement);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].size(), 3u);
}

TEST(SvgPathArea, SignFollowsWinding) {
  EXPECT_FLOAT_EQ(svg_path_signed_area(square(2)), 4.0f);
  SvgPath reversed = square(2);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_FLOAT_EQ(svg_path_signed_area(reversed), -4.0f);
  // Far from the origin the area is the same: a unit square at (10000,
  // 10000) keeps its area (summed in floats it came out 0), and so is kept
  // by the area test of the transform.
  const SvgPath far{{10000, 10000}, {10001, 10000}, {10001, 10001}, {10000, 10001}};
  EXPECT_FLOAT_EQ(svg_path_signed_area(far), 1.0f);
  EXPECT_EQ(transform_svg_paths({far}, SvgTransform{}).size(), 1u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
