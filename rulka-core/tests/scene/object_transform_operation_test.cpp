/*
 * Applies one transform operation at a time to an object and checks the local transform that comes
 * back. The call takes the object list, the object's id, its base transform, the centre for
 * scaling and turning, and the operation. Moves are given in world space and converted into the
 * parent's space. A failure returns the id of the object instead of a transform.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/scene/object_transform_operation.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using Op = TransformOperation;
using test::id_of;
using test::near_vector;
using test::placed_object;

Transform at(Vector3 position) {
  Transform t;
  t.position = position;
  return t;
}

TEST(ApplyTransformOperation, MoveSnapsTheWorldPivotToTheGrid) {
  const std::vector<SceneObject> objects{placed_object(1, at({0, 0.1f, 0}))};
  // The move ends at 0.1 + 0.2 = 0.3, and the nearest multiple of 0.25 is 0.25. Snapping the
  // distance instead of the end position would give 0.1 + 0.25 = 0.35.
  const auto moved = apply_transform_operation(objects, id_of(1), objects[0].transform, {},
                                               {Op::MoveAlong{1, {0, 1, 0}, 0.2f, 0.25f}});
  ASSERT_TRUE(moved);
  EXPECT_FLOAT_EQ(moved->position.y, 0.25f);
  const auto fine = apply_transform_operation(objects, id_of(1), objects[0].transform, {},
                                              {Op::MoveAlong{1, {0, 1, 0}, 0.2000004f, 0}});
  ASSERT_TRUE(fine);
  // A zero step snaps to millionths: 0.3000004 becomes 0.3.
  EXPECT_FLOAT_EQ(fine->position.y, 0.3f);
  // The first field is the axis index, and 7 is none of x, y and z. Such a free direction ignores
  // the grid step, so the result stays at 0.3.
  const auto free_axis = apply_transform_operation(objects, id_of(1), objects[0].transform, {},
                                                   {Op::MoveAlong{7, {0, 1, 0}, 0.2f, 0.25f}});
  EXPECT_NEAR(free_axis->position.y, 0.3f, 1e-6f);
}

TEST(ApplyTransformOperation, MovesAChildInItsParentsSpace) {
  Transform parent = at({5, 0, 0});
  parent.scale = {2, 2, 2};
  const std::vector<SceneObject> objects{placed_object(1, parent), placed_object(2, {}, {}, 1)};
  // The parent doubles lengths, so a world move of 4 is a local move of 2. In world space the
  // child goes from 5 to 9, and (9 - 5) / 2 = 2.
  const auto moved = apply_transform_operation(objects, id_of(2), objects[1].transform, {}, {Op::Translate{{4, 0, 0}}});
  ASSERT_TRUE(moved);
  EXPECT_TRUE(near_vector(moved->position, {2, 0, 0}));
}

TEST(ApplyTransformOperation, ScaleAndEulerRotationComposeWithTheBase) {
  Transform base = at({2, 0, 0});
  base.scale = {1, 2, 3};
  base.rotation = {0.1f, 0.2f, 0.3f};
  const std::vector<SceneObject> objects{placed_object(1, base)};
  // The factors multiply the base scale component by component, and the distance from the centre
  // grows from 2 to 4.
  const auto scaled = apply_transform_operation(objects, id_of(1), base, {0, 0, 0}, {Op::Scale{{2, 2, 2}}});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->scale, (Vector3{2, 4, 6}));
  EXPECT_TRUE(near_vector(scaled->position, {4, 0, 0}));
  const auto turned = apply_transform_operation(objects, id_of(1), base, {0, 0, 0}, {Op::RotateEuler{{0, 0, kPi / 2}}});
  ASSERT_TRUE(turned);
  // The Euler angle is added to the stored one, while the position turns about the centre from (2,
  // 0, 0) to (0, 2, 0).
  EXPECT_FLOAT_EQ(turned->rotation.z, 0.3f + kPi / 2);
  EXPECT_TRUE(near_vector(turned->position, {0, 2, 0}));
}

TEST(ApplyTransformOperation, RotationAboutAWorldAxisKeepsCountingTurns) {
  const std::vector<SceneObject> objects{placed_object(1)};
  const auto turned =
      apply_transform_operation(objects, id_of(1), {}, {}, {Op::RotateAboutAxis{2, {0, 0, 1}, 3 * kPi / 2}});
  ASSERT_TRUE(turned);
  // An angle of -pi / 2 would describe the same orientation. The test wants 3 * pi / 2, so the
  // result must not be folded into the range from -pi to pi.
  EXPECT_NEAR(turned->rotation.z, 3 * kPi / 2, 1e-4f);
  EXPECT_NEAR(turned->rotation.x, 0, 1e-4f);
}

TEST(ApplyTransformOperation, ScaleAlongAnAxisStretchesTheWorldPlacement) {
  Transform base;
  // The quarter turn puts one of the object's own axes exactly on world Y. The stretch then causes
  // no shear, and a scale with an unchanged rotation can express it.
  base.rotation = {0, 0, kPi / 2};
  const std::vector<SceneObject> objects{placed_object(1, base)};
  const auto stretched = apply_transform_operation(objects, id_of(1), base, {}, {Op::ScaleAlongAxis{{0, 1, 0}, 3}});
  ASSERT_TRUE(stretched);
  // World Y is the object's local X after the quarter turn.
  EXPECT_TRUE(near_vector(stretched->scale, {3, 1, 1}, 1e-4f));
  EXPECT_NEAR(stretched->rotation.z, kPi / 2, 1e-4f);
}

TEST(ApplyTransformOperation, FailuresCarryTheObjectId) {
  Transform flat;
  flat.scale = {0, 1, 1};
  // Object 2 hangs under the flat object 1, and object 3 names a parent, 42, that is not in the
  // list.
  const std::vector<SceneObject> objects{placed_object(1, flat), placed_object(2, {}, {}, 1),
                                         placed_object(3, {}, {}, 42)};
  const TransformOperation move{Op::Translate{{1, 0, 0}}};
  // Id 9 is not in the list at all, and the error still carries the id that was asked for.
  EXPECT_EQ(apply_transform_operation(objects, id_of(9), {}, {}, move).error(), id_of(9));
  EXPECT_EQ(apply_transform_operation(objects, id_of(3), {}, {}, move).error(), id_of(3));
  // Under a flat parent a moved child has no finite local position.
  EXPECT_EQ(apply_transform_operation(objects, id_of(2), {}, {}, move).error(), id_of(2));
  // Turning about a world axis fails for the same reason as the move: a parent with a zero scale
  // has no inverse to bring the result back into local space.
  EXPECT_EQ(apply_transform_operation(objects, id_of(2), {}, {}, {Op::RotateAboutAxis{0, {1, 0, 0}, 1}}).error(),
            id_of(2));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
