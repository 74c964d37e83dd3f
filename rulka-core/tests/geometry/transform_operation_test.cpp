/*
 * Applies a table of operations to one point about one pivot and compares each result with a
 * position worked out by hand.
 */
#include <gtest/gtest.h>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/transform_operation.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using Op = TransformOperation;

struct Case {
  const char* name;
  TransformOperation operation;
  Vector3 expected;
};

TEST(TransformPointByOperation, MovesThePointAboutThePivot) {
  const Vector3 point{2, 1, 0};
  const Vector3 pivot{1, 1, 0};
  // The point is (1, 0, 0) from the pivot. The move uses its direction unnormalised, 1 + 0.3 * 2 =
  // 1.6, and ignores the 0.25 step. The diagonal scale adds (3 - 1) * 0.5 = 1 to both x and y.
  const Case cases[] = {
      {"move along (no snapping)", {Op::MoveAlong{1, {0, 2, 0}, 0.3f, 0.25f}}, {2, 1.6f, 0}},
      {"translate", {Op::Translate{{1, -1, 4}}}, {3, 0, 4}},
      {"scale per axis", {Op::Scale{{3, 5, 7}}}, {4, 1, 0}},
      {"scale along a diagonal", {Op::ScaleAlongAxis{{1, 1, 0}, 3}}, {3, 2, 0}},
      {"scale along a zero axis", {Op::ScaleAlongAxis{{0, 0, 0}, 3}}, {2, 1, 0}},
      {"euler rotation", {Op::RotateEuler{{0, 0, kPi / 2}}}, {1, 2, 0}},
      {"rotation about an axis", {Op::RotateAboutAxis{2, {0, 0, -1}, kPi / 2}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(test::near_vector(transform_point_by_operation(point, pivot, c.operation), c.expected)) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
