/*
 * Feeds small lists of vertex pairs to chain_edge_pairs_into_loop and compares the outcome with
 * the vertex order worked out by hand. Two helpers turn integers into ids, so each case reads as a
 * graph of numbered vertices. An empty optional is the expected answer whenever the pairs do not
 * close into one simple loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rulka/core/topology/loop_chaining.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

std::vector<std::pair<Uuid, Uuid>> pairs_of(std::initializer_list<std::pair<int, int>> list) {
  std::vector<std::pair<Uuid, Uuid>> pairs;
  for (const auto& [a, b] : list) pairs.emplace_back(id_of(a), id_of(b));
  return pairs;
}

std::vector<Uuid> ids(std::initializer_list<int> list) {
  std::vector<Uuid> result;
  for (const int n : list) result.push_back(id_of(n));
  return result;
}

TEST(ChainEdgePairsIntoLoop, ClosesOnlyWhenEveryPairFormsOneSimpleLoop) {
  struct Case {
    const char* name;
    std::vector<std::pair<Uuid, Uuid>> pairs;
    std::optional<std::vector<Uuid>> expected;
  };
  // In the first row the chain starts 1, 2, reads {3, 2} backwards to reach 3, and {3, 1} closes
  // it. The figure eight uses up every pair but passes through 2 twice.
  const Case cases[] = {
      {"reversed pairs", pairs_of({{1, 2}, {3, 2}, {3, 1}}), ids({1, 2, 3})},
      {"square out of order", pairs_of({{1, 2}, {3, 4}, {4, 1}, {2, 3}}), ids({1, 2, 3, 4})},
      {"open chain", pairs_of({{1, 2}, {2, 3}}), std::nullopt},
      {"two vertices", pairs_of({{1, 2}, {2, 1}}), std::nullopt},
      {"pair left over", pairs_of({{1, 2}, {2, 3}, {3, 1}, {3, 4}}), std::nullopt},
      {"figure eight", pairs_of({{1, 2}, {2, 3}, {3, 4}, {4, 2}, {2, 5}, {5, 1}}), std::nullopt},
      {"degenerate first pair", pairs_of({{1, 1}, {1, 2}}), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chain_edge_pairs_into_loop(c.pairs), c.expected) << c.name;
}

TEST(ChainEdgePairsIntoLoop, TakesTheFirstRemainingPairAtAFork) {
  // From 2 both (2, 3) and (2, 4) continue; the earlier one is taken, which
  // here leaves a pair over.
  EXPECT_FALSE(chain_edge_pairs_into_loop(pairs_of({{1, 2}, {2, 3}, {2, 4}, {3, 1}, {4, 1}})));
}

TEST(ChainEdgePairsIntoLoop, ChainsALongLoopInAnyOrder) {
  std::vector<std::pair<Uuid, Uuid>> pairs;
  const int n = 5000;
  for (int i = 0; i < n; ++i) pairs.emplace_back(id_of(i), id_of((i + 1) % n));
  // Pair (4999, 0) now stands second and (1, 2) last, so the second step is found only at the
  // list's end. The first pair stays put, fixing the start at 0.
  std::swap(pairs[1], pairs[n - 1]);
  const auto loop = chain_edge_pairs_into_loop(pairs);
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->size(), std::size_t(n));
  EXPECT_EQ((*loop)[0], id_of(0));
  EXPECT_EQ((*loop)[1], id_of(1));
  EXPECT_EQ(loop->back(), id_of(n - 1));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
