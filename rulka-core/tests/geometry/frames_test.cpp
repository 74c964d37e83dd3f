/*
 * Checks small geometry helpers against results worked out by hand: frames built from axes, the
 * direction of a vector sum with its fallback, subsets of symmetry axes, and the clamping of
 * stored values to 0 to 1. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rulka/core/geometry/axis_combinations.hpp"
#include "rulka/core/geometry/frames.hpp"
#include "rulka/core/geometry/unit_interval.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::near_vector;

TEST(OrthonormalFrameFromAxes, KeepsTheSecondDirectionAsZ) {
  // z is the second direction at unit length, and y is z cross x, which makes the frame
  // right-handed.
  const auto frame = orthonormal_frame_from_axes({1, 1, 0}, {0, 0, 2});
  ASSERT_TRUE(frame);
  EXPECT_TRUE(near_vector(frame->x, {0.70710677f, 0.70710677f, 0}));
  EXPECT_TRUE(near_vector(frame->y, {-0.70710677f, 0.70710677f, 0}));
  EXPECT_EQ(frame->z, (Vector3{0, 0, 1}));
  // A first direction parallel to z, or zero, leaves nothing to build x from.
  EXPECT_FALSE(orthonormal_frame_from_axes({0, 0, 3}, {0, 0, 2}));
  EXPECT_FALSE(orthonormal_frame_from_axes({0, 0, 0}, {0, 0, 2}));
}

TEST(UnitAxes, RejectsADegenerateAxis) {
  EXPECT_TRUE(unit_axes({2, 0, 0}, {0, 3, 0}, {0, 0, 4}));
  // Short axes are normalised; only those unit_or_zero zeroes fail.
  EXPECT_TRUE(unit_axes({2, 0, 0}, {0, 1e-4f, 0}, {0, 0, 4}));
  EXPECT_FALSE(unit_axes({2, 0, 0}, {0, 1e-8f, 0}, {0, 0, 4}));
}

TEST(NormalizedSumDirection, FallsBackToAPerpendicular) {
  struct Case {
    std::vector<Vector3> vectors;
    std::optional<Vector3> hint;
    Vector3 expected;
  };
  // The part along the hint is dropped: (1, 0, 1) with hint z leaves (1, 0, 0), while (0, 0, 1)
  // leaves nothing and gets the fallback. A cancelled sum without a hint gives the same result as
  // hint z.
  const Case cases[] = {
      {{{1, 0, 0}, {-1, 0, 0}}, std::nullopt, {-1, 0, 0}},
      {{{0, 0, 1}}, Vector3{0, 0, 1}, {-1, 0, 0}},
      {{{1, 0, 1}}, Vector3{0, 0, 1}, {1, 0, 0}},
      {{{0, 3, 0}, {0, 1, 0}}, std::nullopt, {0, 1, 0}},
      {{}, Vector3{0, 5, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(near_vector(normalized_sum_direction(c.vectors, c.hint), c.expected));
  }
}

TEST(EnabledAxisCombinations, ListEveryNonEmptySubsetByMask) {
  using Combos = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(enabled_axis_combinations({SymmetryAxis::x, SymmetryAxis::z}), (Combos{{0}, {2}, {0, 2}}));
  // The order of the input does not matter. Three axes give 2^3 - 1 = 7 subsets, and index 2 is
  // mask 3, the axes 0 and 1.
  const Combos all = enabled_axis_combinations({SymmetryAxis::z, SymmetryAxis::x, SymmetryAxis::y});
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[2], (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(all.back(), (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_TRUE(enabled_axis_combinations({}).empty());
}

TEST(MaskedAxisIndices, SkipsTheNoneByteAndWrapsTheMask) {
  const std::vector<std::uint8_t> axes{0, 255, 2};
  // The 255 entry is skipped but still uses up bit 1, so bit 2 selects the third entry.
  EXPECT_EQ(masked_axis_indices(axes, 0b111), (std::vector<std::uint8_t>{0, 2}));
  EXPECT_EQ(masked_axis_indices(axes, 0b100), (std::vector<std::uint8_t>{2}));
  std::vector<std::uint8_t> long_list(66, 1);
  // Entry 64 is tested against bit 64 % 64 = 0, so mask 1 selects entries 0 and 64.
  long_list[64] = 2;
  EXPECT_EQ(masked_axis_indices(long_list, 1), (std::vector<std::uint8_t>{1, 2}));
}

TEST(ClampUnitOrZero, SanitisesStoredCreases) {
  // Positive infinity becomes 0, not 1: only finite values are clamped to the nearer end.
  const std::pair<float, float> cases[] = {{-0.5f, 0}, {7, 1}, {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}, {0.25f, 0.25f}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(clamp_unit_or_zero(input), expected) << input;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
