/*
 * Takes transforms through local_transform_matrix and back through decompose_local_matrix, then
 * compares either the components or the places to which both maps send points. Comparing
 * components needs a reference rotation, because several sets of Euler angles describe the same
 * turn. The other tests cover refused degenerate maps, the map relative to a parent, and
 * nearest_turn, which shifts an angle by whole turns towards a reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/euler_decomposition.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::near_vector;

Vector3 as_vector(EulerRotation r) { return {r.x, r.y, r.z}; }

TEST(DecomposeLocalMatrix, RecoversRandomTransformsNearTheirOwnRotation) {
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    const Transform t = test::random_transform(rng);
    const Vector3 pivot = test::random_point(rng, 2);
    // The transform's own rotation is the reference, which selects the same set of angles among
    // the equivalent ones.
    const auto back = decompose_local_matrix(local_transform_matrix(t, pivot), pivot, t.rotation);
    ASSERT_TRUE(back) << i;
    EXPECT_TRUE(near_vector(back->scale, t.scale, 1e-4f)) << i;
    EXPECT_TRUE(near_vector(as_vector(back->rotation), as_vector(t.rotation), 1e-3f)) << i;
    EXPECT_TRUE(near_vector(back->position, t.position, 1e-3f)) << i;
  }
}

TEST(DecomposeLocalMatrix, WithoutReferenceStillReproducesThePlacement) {
  std::mt19937 rng(8);
  for (int i = 0; i < 200; ++i) {
    const Transform t = test::random_transform(rng, true);
    const Affine3 m = local_transform_matrix(t, {});
    const auto back = decompose_local_matrix(m, {}, std::nullopt);
    ASSERT_TRUE(back) << i;
    const Affine3 again = local_transform_matrix(*back, {});
    // These points do not share a plane (x + y + z is 1 for the first three and 2 for the last),
    // so agreement on them fixes the whole affine map.
    for (const Vector3 p : {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}, Vector3{1, -2, 3}}) {
      EXPECT_TRUE(near_vector(transform_point(again, p), transform_point(m, p), 1e-3f)) << i;
    }
  }
}

TEST(DecomposeLocalMatrix, MirroredMapGetsANegativeXScale) {
  Transform t;
  // The product of the scales is -6, so the map mirrors. The matrix cannot tell which axis was
  // negative; the sign comes back on x and the rotation absorbs the difference.
  t.scale = {1, -2, 3};
  const auto back = decompose_local_matrix(local_transform_matrix(t, {}), {}, std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_LT(back->scale.x, 0.0f);
  EXPECT_GT(back->scale.y, 0.0f);
  EXPECT_GT(back->scale.z, 0.0f);
}

TEST(DecomposeLocalMatrix, GimbalLockPutsTheWholeTurnIntoZ) {
  Transform t;
  // With y at a quarter turn, x and z turn about the same line and only their combination can be
  // recovered, so x comes back as exactly 0.
  t.rotation = {0.4f, kPi / 2, 0.1f};
  const auto back = decompose_local_matrix(local_transform_matrix(t, {}), {}, std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rotation.x, 0.0f);
  EXPECT_NEAR(back->rotation.y, kPi / 2, 1e-3f);
}

TEST(DecomposeLocalMatrix, ReferenceMovesAnglesByWholeTurns) {
  const auto back = decompose_local_matrix(Affine3{}, {}, EulerRotation{kTwoPi, 0, 0});
  ASSERT_TRUE(back);
  EXPECT_FLOAT_EQ(back->rotation.x, kTwoPi);
  EXPECT_EQ(back->rotation.y, 0.0f);
}

TEST(DecomposeLocalMatrix, RefusesDegenerateScales) {
  Transform flat;
  flat.scale = {1, 0, 1};
  EXPECT_FALSE(decompose_local_matrix(local_transform_matrix(flat, {}), {}, std::nullopt));
  Affine3 infinite;
  infinite.x = {INFINITY, 0, 0};
  EXPECT_FALSE(decompose_local_matrix(infinite, {}, std::nullopt));
}

TEST(DecomposeLocalMatrix, RefusesParallelColumns) {
  // Both columns have a usable length, but they are only about 1e-4 radians apart.
  const Affine3 sheared{{1, 0, 0}, {1, 1e-4f, 0}, {0, 0, 1}, {}};
  EXPECT_FALSE(decompose_local_matrix(sheared, {}, std::nullopt));
}

TEST(RelativeToParent, UndoesTheParentAndRefusesSingularOnes) {
  Transform parent;
  parent.position = {5, 0, 0};
  parent.rotation = {0, 0, 1};
  parent.scale = {2, 2, 2};
  const Affine3 p = local_transform_matrix(parent, {});
  // A quarter turn about z with a translation. Since p * child is the map in the parent's space,
  // removing p must give child back.
  const Affine3 child{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}};
  const auto local = relative_to_parent(p, p * child);
  ASSERT_TRUE(local);
  EXPECT_TRUE(near_vector(local->x, child.x));
  EXPECT_TRUE(near_vector(local->t, child.t, 1e-5f));
  Transform flat = parent;
  flat.scale = {2, 0, 2};
  EXPECT_FALSE(relative_to_parent(local_transform_matrix(flat, {}), child));
}

TEST(NearestTurn, RoundsHalvesAwayFromZero) {
  EXPECT_FLOAT_EQ(nearest_turn(0, kTwoPi), kTwoPi);
  EXPECT_FLOAT_EQ(nearest_turn(1, -kTwoPi * 2), 1 - 2 * kTwoPi);
  // Half a turn away is the tie: kPi / kTwoPi = 0.5 rounds to 1 and -0.5 to -1, so 0 moves a whole
  // turn either way.
  EXPECT_FLOAT_EQ(nearest_turn(0, kPi), kTwoPi);
  EXPECT_FLOAT_EQ(nearest_turn(0, -kPi), -kTwoPi);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
