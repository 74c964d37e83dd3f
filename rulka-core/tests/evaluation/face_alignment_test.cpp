/*
 * Checks the rotation, given as axis, cosine and sine, that carries one direction onto another,
 * including the inputs for which there is none.
 */
#include "rulka/core/evaluation/face_alignment.hpp"

#include <gtest/gtest.h>

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(FaceAlignmentRotation, TurnsOneDirectionOntoTheOther) {
  struct Case {
    Vector3 from, to, fallback;
    std::optional<FaceAlignmentRotation> expected;
  };
  // A quarter turn takes its axis from the cross product: z onto y gives (-1, 0, 0). Opposite
  // directions have no cross product, so the fallback supplies the axis less its part along them:
  // (1, 1, 0) against Y leaves (1, 0, 0).
  const std::vector<Case> cases{
      {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, FaceAlignmentRotation{{-1, 0, 0}, 0, 1}},
      {{0, 2, 0}, {0, 5, 0}, {0, 0, 3}, FaceAlignmentRotation{{0, 0, 1}, 1, 0}},  // same way: no turn
      {{0, 2, 0}, {0, 5, 0}, {0, 0, 0}, FaceAlignmentRotation{{0, 0, 0}, 1, 0}},
      {{0, 1, 0}, {0, -1, 0}, {1, 1, 0}, FaceAlignmentRotation{{1, 0, 0}, -1, 0}},  // half turn
      {{0, 1, 0}, {0, -1, 0}, {0, 3, 0}, std::nullopt},                             // no axis across the directions
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, std::nullopt},
      {{0, 1, 0}, {1e-7f, 0, 0}, {1, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = face_alignment_rotation(c.from, c.to, c.fallback);
    EXPECT_EQ(r, c.expected);
  }
}

TEST(FaceAlignmentRotation, ShortDirectionsAreNormalisedAndTheSineIsNeverNegative) {
  // The raw cross product of these inputs is only 0.00000025 long, so a sine of 1 needs unit
  // directions.
  const auto r = face_alignment_rotation({0.0005f, 0, 0}, {0, 0, -0.0005f}, {0, 1, 0});
  ASSERT_TRUE(r);
  // x onto -z is a quarter turn about +y.
  EXPECT_NEAR(r->axis.y, 1.0f, 1e-6f);
  EXPECT_NEAR(r->cosine, 0.0f, 1e-6f);
  EXPECT_NEAR(r->sine, 1.0f, 1e-6f);
  const auto obtuse = face_alignment_rotation({1, 0, 0}, {-1, 1, 0}, {0, 0, 1});
  ASSERT_TRUE(obtuse);
  EXPECT_GT(obtuse->sine, 0.0f);
  EXPECT_NEAR(obtuse->cosine, -0.70710677f, 1e-6f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
