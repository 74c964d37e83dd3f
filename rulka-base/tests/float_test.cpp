/*
 * Pins float results exactly, with no tolerance, since the cases differ by a sign bit, a single
 * representable step or one rounding. The saturating conversion to 16 bits is checked at and
 * beyond its limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(TotalOrder, OrdersEveryClassOfFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each neighbour must be strictly less than the next. The built-in < could not show this: it
  // calls -0.0f and 0.0f equal and is false for every comparison with a NaN.
  const std::vector<float> ascending = {-nan,
                                        -inf,
                                        -1e30f,
                                        -1.0f,
                                        -std::numeric_limits<float>::denorm_min(),
                                        -0.0f,
                                        0.0f,
                                        std::numeric_limits<float>::denorm_min(),
                                        1.0f,
                                        inf,
                                        nan};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(total_order_less(ascending[i], ascending[i + 1])) << i;
    EXPECT_FALSE(total_order_less(ascending[i + 1], ascending[i])) << i;
    EXPECT_EQ(total_order_compare(ascending[i], ascending[i]), 0);
  }
}

TEST(FloatConstants, StoredPiIsOneStepBelowNearestPi) {
  EXPECT_EQ(kStoredPi, std::nextafter(kPi, 0.0f));
  EXPECT_EQ(kPi, static_cast<float>(3.14159265358979323846));
  EXPECT_EQ(kTwoPi, 2.0f * kPi);
}

TEST(FusedDot, UsesTheNestedFmaOrder) {
  // a.z*b.z rounds first, then two fused steps; this differs from the
  // plain left-to-right sum for these values.
  const Vector3 a{1.0f + 0x1p-12f, 1.0f, 1.0f};
  // The x product is exactly 1 - 2^-24. Fused, -1 + 2^-30 rounds to -1 first, leaving -2^-24;
  // summed left to right, the 2^-30 survives.
  const Vector3 b{1.0f - 0x1p-12f, -1.0f, 0x1p-30f};
  const float expected = std::fma(a.x, b.x, std::fma(a.y, b.y, a.z * b.z));
  EXPECT_EQ(fused_dot(a, b), expected);
  EXPECT_NE(fused_dot(a, b), dot(a, b));
}

TEST(Saturate, CountsAbove65535Saturate) {
  EXPECT_EQ(saturate_u16(7), 7);
  EXPECT_EQ(saturate_u16(65535), 65535);
  // 1 << 20 has its low 16 bits clear, so a plain narrowing cast would give 0.
  EXPECT_EQ(saturate_u16(1u << 20), 65535);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
