/*
 * Checks how object placement and affine matrices map points, using cases small enough to work out
 * by hand. Placement scales, rotates about a pivot and then moves. A randomised test ties the
 * direct point mapping to its matrix form and its inverse, so a change to one of the three must be
 * matched in the others.
 */
#include <gtest/gtest.h>

#include <random>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::near_vector;

constexpr float kHalfPi = 1.5707964f;

TEST(ObjectPlacement, IdentityWithPivotKeepsEveryPoint) {
  const Transform identity;
  for (const Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{-4, 0.5f, 9}}) {
    EXPECT_EQ(local_to_parent_point(identity, {1, 2, 3}, p), p);
  }
}

TEST(ObjectPlacement, RotatesAboutThePivot) {
  Transform t;
  t.rotation = {0, 0, kHalfPi};
  // The offset from the pivot, (1, 0, 0), turns to (0, 1, 0), and adding the pivot back gives (1,
  // 1, 0).
  EXPECT_TRUE(near_vector(local_to_parent_point(t, {1, 0, 0}, {2, 0, 0}), {1, 1, 0}));
}

TEST(ObjectPlacement, RotatesAboutXThenYThenZ) {
  // (0, 1, 0) turns about X to (0, 0, 1), then about Y to (1, 0, 0); Y first
  // would leave it on the Y axis and X would then send it to (0, 0, 1).
  EXPECT_TRUE(near_vector(rotate_euler({0, 1, 0}, {kHalfPi, kHalfPi, 0}), {1, 0, 0}));
}

TEST(ObjectPlacement, ScalesBeforeRotatingAndMovesLast) {
  Transform t;
  t.position = {10, 0, 0};
  t.rotation = {0, 0, kHalfPi};
  t.scale = {2, 3, 1};
  // (1, 1, 0) scales to (2, 3, 0), turns to (-3, 2, 0), moves to (7, 2, 0).
  EXPECT_TRUE(near_vector(local_to_parent_point(t, {}, {1, 1, 0}), {7, 2, 0}));
}

TEST(ObjectPlacement, MatrixAndReverseStepsAgreeWithThePointMapping) {
  // The fixed seed repeats the same 200 placements on every run, so a failing index can be
  // reproduced.
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    const Transform t = test::random_transform(rng, true);
    const Vector3 pivot = test::random_point(rng, 2);
    const Vector3 p = test::random_point(rng);
    const Vector3 placed = local_to_parent_point(t, pivot, p);
    EXPECT_TRUE(near_vector(transform_point(local_transform_matrix(t, pivot), p), placed, 1e-4f)) << i;
    EXPECT_TRUE(near_vector(parent_to_local_point(t, pivot, placed), p, 1e-3f)) << i;
  }
}

TEST(Affine3, ProductAppliesTheRightFactorFirst) {
  // The first three vectors are the images of the axes, the last is the translation.
  const Affine3 move{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const Affine3 quarter = rotation_from_axis_angle({0, 0, 1}, kHalfPi, {});
  // Moving first gives (2, 0, 0), which turns to (0, 2, 0); turning first gives (0, 1, 0), which
  // moves to (1, 1, 0).
  EXPECT_TRUE(near_vector(transform_point(quarter * move, {1, 0, 0}), {0, 2, 0}));
  EXPECT_TRUE(near_vector(transform_point(move * quarter, {1, 0, 0}), {1, 1, 0}));
}

TEST(RotationFromAxisAngle, IsRightHandedAboutThePivot) {
  // The axis has length 2 on purpose: without normalising, the result would not be a pure
  // rotation.
  const Affine3 r = rotation_from_axis_angle({0, 0, 2}, kHalfPi, {1, 1, 0});
  EXPECT_TRUE(near_vector(transform_point(r, {2, 1, 0}), {1, 2, 0}));
  EXPECT_TRUE(near_vector(transform_point(r, {1, 1, 5}), {1, 1, 5}));
}

TEST(RotationFromAxisAngle, ZeroAxisScalesByTheCosine) {
  const Affine3 r = rotation_from_axis_angle({0, 0, 0}, kPi / 3, {});
  // With a zero axis the cross and dot terms of the rotation formula vanish, leaving each point
  // times cos 60 degrees, 0.5.
  EXPECT_TRUE(near_vector(transform_point(r, {2, 4, -6}), {1, 2, -3}));
}

TEST(ScaleAlongAxisMatrix, StretchesOnlyAlongTheAxis) {
  const Affine3 s = scale_along_axis_matrix({0, 3, 0}, 2, {0, 1, 0});
  // The point lies 1 above the pivot along Y; doubled, that puts it at y = 3, with x and z
  // untouched.
  EXPECT_TRUE(near_vector(transform_point(s, {5, 2, 7}), {5, 3, 7}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
