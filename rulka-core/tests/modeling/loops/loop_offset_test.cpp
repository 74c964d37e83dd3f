#include "rulka/core/modeling/loop_offset.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rulka/base/float.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

struct Offset {
  std::size_t offset = 0;
  float cost = 0;
};

// Every offset summed in full, the first of least cost in the total order.
Offset every_offset(std::span<const Vector3> loop, std::span<const Vector3> reference) {
  Offset best;
  for (std::size_t o = 0; o < loop.size(); ++o) {
    float cost = 0;
    for (std::size_t j = 0; j < loop.size(); ++j) {
      const Vector3 d = loop[(o + j) % loop.size()] - reference[j];
      cost += dot(d, d);
    }
    if (o == 0 || total_order_less(cost, best.cost)) best = {o, cost};
  }
  return best;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// One loop, and the loop with its reversal as the bridge asks: the reversed
// loop's best only when its cost is below the forward one's.
void expect_same(std::span<const Vector3> loop, std::span<const Vector3> reference, const std::string& label) {
  const Offset forward = every_offset(loop, reference);
  const std::span<const Vector3> one[] = {loop};
  const auto alone = best_loop_match(one, reference);
  ASSERT_TRUE(alone) << label;
  EXPECT_EQ(alone->loop, 0u) << label;
  EXPECT_EQ(alone->offset, forward.offset) << label;
  EXPECT_EQ(bits(alone->cost), bits(forward.cost)) << label;

  const std::vector<Vector3> reversed(loop.rbegin(), loop.rend());
  const Offset backward = every_offset(reversed, reference);
  const bool use_backward = total_order_less(backward.cost, forward.cost);
  const std::span<const Vector3> both[] = {loop, reversed};
  const auto match = best_loop_match(both, reference);
  ASSERT_TRUE(match) << label;
  EXPECT_EQ(match->loop, use_backward ? 1u : 0u) << label;
  EXPECT_EQ(match->offset, use_backward ? backward.offset : forward.offset) << label;
  EXPECT_EQ(bits(match->cost), bits(use_backward ? backward.cost : forward.cost)) << label;
}

std::vector<Vector3> ellipse(std::size_t n, Vector3 centre, float rx, float ry, float z) {
  std::vector<Vector3> points;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
    points.push_back(centre + Vector3{rx * std::cos(a), ry * std::sin(a), z});
  }
  return points;
}

TEST(BestLoopOffset, MatchesSummingEveryOffset) {
  std::mt19937 random(41);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int round = 0; round < 120; ++round) {
    const std::size_t n = 3 + static_cast<std::size_t>(random() % 300);
    const int kind = round % 6;
    // Far from the origin, the block sums cancel heavily; near zero, squares
    // underflow.
    const float scale = kind == 4 ? 1e-21f : 1.0f;
    const Vector3 centre = kind == 3 ? Vector3{3e4f, -2e4f, 1e4f} : Vector3{};
    std::vector<Vector3> reference = ellipse(n, centre, scale * 2, scale, 0);
    std::vector<Vector3> loop = reference;
    const std::size_t shift = random() % n;
    for (std::size_t i = 0; i < n; ++i) loop[i] = reference[(i + n - shift) % n];
    for (Vector3& p : loop) {
      switch (kind) {
        case 0: p += Vector3{0, 0, 1}; break;                                           // parallel rim
        case 1: p += Vector3{unit(random), unit(random), unit(random)} * 0.3f; break;   // noisy
        case 2: p = Vector3{unit(random), unit(random), unit(random)}; break;           // unrelated
        case 3: p += Vector3{unit(random), unit(random), 1} * 0.01f; break;             // far away
        case 4: p += Vector3{unit(random), unit(random), unit(random)} * scale; break;  // tiny
        default: p = Vector3{std::round(p.x), std::round(p.y), 1}; break;               // many equal costs
      }
    }
    if (round % 12 == 7) std::ranges::reverse(loop);
    expect_same(loop, reference, "round " + std::to_string(round) + " n " + std::to_string(n));
  }
}

TEST(BestLoopOffset, TiesAndUnusualPoints) {
  // All points equal: every offset ties, the first wins.
  const std::vector<Vector3> same(100, Vector3{1, 2, 3});
  expect_same(same, same, "equal");
  // A regular polygon against itself: offset 0 exactly, several offsets
  // tie pairwise by symmetry.
  const auto square = ellipse(64, {}, 1, 1, 0);
  expect_same(square, square, "regular");
  // Non-finite coordinates are summed in full: NaN costs sort last.
  std::vector<Vector3> odd = ellipse(80, {}, 1, 1, 0);
  odd[5].x = std::numeric_limits<float>::quiet_NaN();
  odd[9].y = std::numeric_limits<float>::infinity();
  expect_same(odd, ellipse(80, {}, 1, 1, 0.5f), "non-finite");
  // Huge coordinates overflow the float sums to infinity.
  const auto huge = ellipse(70, {}, 3e37f, 3e37f, 0);
  std::vector<Vector3> huge_loop(huge.rbegin(), huge.rend());
  expect_same(huge_loop, huge, "overflow");
  EXPECT_FALSE(best_loop_match({}, same));
  // A later loop wins only when strictly better.
  const auto circle = ellipse(40, {}, 1, 1, 0);
  const std::vector<Vector3> mirrored{circle.rbegin(), circle.rend()};
  const std::span<const Vector3> later[] = {mirrored, circle};
  EXPECT_EQ(best_loop_match(later, circle)->loop, 1u);
  const std::span<const Vector3> twins[] = {circle, circle};
  EXPECT_EQ(best_loop_match(twins, circle)->loop, 0u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
