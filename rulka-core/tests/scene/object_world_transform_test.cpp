/*
 * Builds small object lists by hand and checks the position and the forward, up and right
 * directions that compute_object_world_transform derives for one id. The cases run from a plain
 * rotation through an aim target that overrides it to inputs where the aim or the usual up
 * direction cannot be used. A flattened Z scale gives no frame at all, while a parent cycle still
 * gives one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::near_vector;
using test::placed_object;

SceneObject aiming(std::uint64_t id, std::uint64_t target, const Transform& transform = {}) {
  SceneObject object = placed_object(id, transform);
  object.components = SceneComponents{};
  object.components->aim = AimConstraint{id_of(target)};
  return object;
}

Transform at(Vector3 position) {
  Transform t;
  t.position = position;
  return t;
}

TEST(ComputeObjectWorldTransform, LooksDownLocalMinusZ) {
  Transform t = at({1, 2, 3});
  // A quarter turn about y carries local -Z to (-1, 0, 0) and local +X to (0, 0, -1), and leaves
  // +Y alone.
  t.rotation = {0, kPi / 2, 0};
  const std::vector<SceneObject> objects{placed_object(1, t)};
  const auto frame = compute_object_world_transform(objects, id_of(1));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->position, (Vector3{1, 2, 3}));
  EXPECT_TRUE(near_vector(frame->forward, {-1, 0, 0}));
  EXPECT_TRUE(near_vector(frame->up, {0, 1, 0}));
  EXPECT_TRUE(near_vector(frame->right, {0, 0, -1}));
}

TEST(ComputeObjectWorldTransform, AimsAtATargetUnlessItIsTooClose) {
  // Object 1 has its target 4 units along +Z, so forward flips from -Z to +Z. Object 3 has its
  // target 0.0005 away, too near to give a direction, and keeps -Z.
  const std::vector<SceneObject> objects{aiming(1, 2), placed_object(2, at({0, 0, 4})), aiming(3, 4),
                                         placed_object(4, at({0, 0, 0.0005f}))};
  const auto aimed = compute_object_world_transform(objects, id_of(1));
  ASSERT_TRUE(aimed);
  EXPECT_TRUE(near_vector(aimed->forward, {0, 0, 1}));
  const auto too_close = compute_object_world_transform(objects, id_of(3));
  ASSERT_TRUE(too_close);
  EXPECT_TRUE(near_vector(too_close->forward, {0, 0, -1}));
}

TEST(ComputeObjectWorldTransform, MissingTargetKeepsMinusZ) {
  const std::vector<SceneObject> objects{aiming(1, 9)};
  const auto frame = compute_object_world_transform(objects, id_of(1));
  ASSERT_TRUE(frame);
  EXPECT_TRUE(near_vector(frame->forward, {0, 0, -1}));
}

TEST(ComputeObjectWorldTransform, FlatZHasNoPlacement) {
  Transform flat;
  flat.scale = {1, 1, 0};
  const std::vector<SceneObject> objects{placed_object(1, flat)};
  EXPECT_FALSE(compute_object_world_transform(objects, id_of(1)));
}

TEST(ComputeObjectWorldTransform, LookingStraightDownWithAFlatYPicksAnotherUp) {
  Transform down;
  // Forward now points along world -Y and the zero Y scale leaves no local Y to use as up, so +X
  // is expected instead. Right is then forward cross up: (0, -1, 0) x (1, 0, 0) = (0, 0, 1).
  down.rotation = {-kPi / 2, 0, 0};
  down.scale = {1, 0, 1};
  const std::vector<SceneObject> objects{placed_object(1, down)};
  const auto frame = compute_object_world_transform(objects, id_of(1));
  ASSERT_TRUE(frame);
  EXPECT_TRUE(near_vector(frame->forward, {0, -1, 0}));
  EXPECT_TRUE(near_vector(frame->right, {0, 0, 1}));
  EXPECT_TRUE(near_vector(frame->up, {1, 0, 0}));
}

TEST(ComputeObjectWorldTransform, ParentCycleEndsTheChainLikeEveryPlacement) {
  // Each object names the other as parent; applying each offset once gives (1, 0, 0) + (0, 1, 0).
  const std::vector<SceneObject> objects{placed_object(1, at({1, 0, 0}), {}, 2),
                                         placed_object(2, at({0, 1, 0}), {}, 1)};
  const auto frame = compute_object_world_transform(objects, id_of(1));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->position, (Vector3{1, 1, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
