// The id -> index table in both layouts: which index wins for a repeated id,
// the previous index handed back, numbering order, growth, look-ups through
// a precomputed home, and long probe chains of ids sharing one home slot.
#include "rulka/base/id_index_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rulka {
namespace RULKA_UNITY_ID {

// Never the nil id for n > 0.
Uuid id_table_test_id(std::uint64_t n) {
  Uuid id;
  const std::uint64_t high = n * 0x9E3779B97F4A7C15ull;
  std::memcpy(id.bytes.data(), &n, 8);
  std::memcpy(id.bytes.data() + 8, &high, 8);
  return id;
}

template <class Table>
class IdIndexTableTest : public ::testing::Test {};
using IdIndexTableLayouts = ::testing::Types<IdIndexTable<IdTableLayout::split>, IdIndexTable<IdTableLayout::packed>>;
TYPED_TEST_SUITE(IdIndexTableTest, IdIndexTableLayouts);

// One repeated id under each way of filling: what each call returns, what
// the id ends up with, and how many ids the table holds.
TYPED_TEST(IdIndexTableTest, RepeatedIdKeepsTheIndexItsModeSays) {
  enum class Mode { later_wins, first_wins, growing, number };
  struct Case {
    Mode mode;
    std::uint32_t second_returns;  // the call for the repeated id
    std::uint32_t stored;          // what the repeated id finds afterwards
  };
  const Case cases[] = {
      {Mode::later_wins, 1, 7},
      {Mode::first_wins, 1, 1},
      {Mode::growing, 1, 7},
      {Mode::number, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TypeParam table(4);
    const auto put = [&](std::uint64_t n, std::uint32_t index) {
      switch (c.mode) {
        case Mode::later_wins: return table.assign(id_table_test_id(n), index);
        case Mode::first_wins: return table.assign_if_absent(id_table_test_id(n), index);
        case Mode::growing: return table.assign_growing(id_table_test_id(n), index);
        case Mode::number: return table.number(id_table_test_id(n));
      }
      return kNoIdIndex;
    };
    const bool numbering = c.mode == Mode::number;
    EXPECT_EQ(put(10, 0), numbering ? 0u : kNoIdIndex);
    EXPECT_EQ(put(20, 1), numbering ? 1u : kNoIdIndex);
    EXPECT_EQ(put(20, 7), c.second_returns);
    EXPECT_EQ(put(30, 2), numbering ? 2u : kNoIdIndex);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.find(id_table_test_id(10)), 0u);
    EXPECT_EQ(table.find(id_table_test_id(20)), c.stored);
    EXPECT_EQ(table.find(id_table_test_id(30)), 2u);
    EXPECT_EQ(table.find(id_table_test_id(40)), kNoIdIndex);
  }
}

// Grown from the smallest size, reserved up front, or numbered: every id
// stays findable through each doubling.
TYPED_TEST(IdIndexTableTest, GrowthKeepsEveryEntry) {
  constexpr std::uint32_t kCount = 3000;
  for (const int way : {0, 1, 2}) {
    SCOPED_TRACE(way);
    TypeParam table;
    if (way == 1) table.reserve(kCount);
    for (std::uint32_t n = 0; n < kCount; ++n) {
      const Uuid id = id_table_test_id(n);
      if (way == 2) {
        ASSERT_EQ(table.number(id, table.home(id)), n);
      } else {
        ASSERT_EQ(table.assign_growing(id, n), kNoIdIndex);
      }
    }
    EXPECT_EQ(way == 2 ? table.number(id_table_test_id(7)) : table.assign_growing(id_table_test_id(7), 9000), 7u);
    EXPECT_EQ(table.size(), kCount);
    for (std::uint32_t n = 0; n < kCount; ++n) {
      ASSERT_EQ(table.find(id_table_test_id(n)), n == 7 && way != 2 ? 9000u : n) << n;
    }
    EXPECT_EQ(table.find(id_table_test_id(kCount)), kNoIdIndex);
  }
}

// Ids that all start their search in one slot, found through a home hashed
// ahead (with its slot prefetched) and through the plain look-up alike.
TYPED_TEST(IdIndexTableTest, CollidingIdsAndHomeLookupsAgree) {
  constexpr std::size_t kExpected = 200;
  TypeParam table(kExpected);
  const std::size_t mask = 511;  // the capacity for kExpected ids, less one
  std::vector<Uuid> colliding;
  std::vector<Uuid> absent;
  const std::size_t target = table.home(id_table_test_id(1)) & mask;
  for (std::uint64_t n = 1; colliding.size() < 60 || absent.size() < 5; ++n) {
    const Uuid id = id_table_test_id(n);
    if ((table.home(id) & mask) != target) continue;
    (colliding.size() < 60 ? colliding : absent).push_back(id);
  }
  for (std::size_t k = 0; k < colliding.size(); ++k) {
    ASSERT_EQ(table.assign(colliding[k], static_cast<std::uint32_t>(k)), kNoIdIndex);
  }
  for (std::size_t k = 0; k < colliding.size(); ++k) {
    const std::size_t home = table.home(colliding[k]);
    table.prefetch_home(home);
    table.prefetch(colliding[k]);
    EXPECT_EQ(table.find(colliding[k], home), k);
    EXPECT_EQ(table.find(colliding[k]), k);
  }
  for (const Uuid& id : absent) {
    EXPECT_EQ(table.find(id, table.home(id)), kNoIdIndex);
    EXPECT_EQ(table.find(id), kNoIdIndex);
  }
  // The nil id is a key like any other.
  EXPECT_EQ(table.find(Uuid{}), kNoIdIndex);
  EXPECT_EQ(table.assign(Uuid{}, 99), kNoIdIndex);
  EXPECT_EQ(table.find(Uuid{}), 99u);
  // Reset forgets every id.
  table.reset(4);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(colliding[0]), kNoIdIndex);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
