/*
 * Fills a CellTable, created for zero cells, with distinct cells, then looks each one up again and
 * probes for some that were not stored. slot_of gives the slot that holds a cell or an empty one
 * for it; the test fills that slot itself, so it also keeps the count that decides when to grow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/cell_table.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using detail::GridCell;

// Marks a free slot. Stored numbers are indices into the short sample list, so none can equal it.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct NumberSlot {
  GridCell cell;
  std::uint32_t number = kNone;
  bool empty() const { return number == kNone; }
};

// Cells of ordinary size and far ones (hashed otherwise), with neighbours
// that differ in one index only.
std::vector<GridCell> sample_cells() {
  std::vector<GridCell> cells;
  for (std::int64_t x = -6; x < 6; ++x) {
    for (std::int64_t y = -6; y < 6; ++y) {
      for (std::int64_t z = -3; z < 3; ++z) cells.push_back({x, y, z});
    }
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const std::int64_t far : {std::int64_t{1} << 20, -(std::int64_t{1} << 20), std::int64_t{1} << 40, kMax, kMin}) {
    cells.push_back({far, 0, 0});
    cells.push_back({0, far, 0});
    cells.push_back({0, 0, far});
    cells.push_back({far, far, far});
  }
  return cells;
}

TEST(CellTable, FindsEveryStoredCellThroughItsGrowth) {
  const std::vector<GridCell> cells = sample_cells();
  detail::CellTable<NumberSlot> table(0);
  ASSERT_EQ(table.capacity(), 16u);
  std::size_t stored = 0;
  for (std::uint32_t k = 0; k < cells.size(); ++k) {
    // Grow before asking for a slot, so that the table is at most half full after the insertion:
    // at 16 slots the ninth cell gives (8 + 1) * 2 = 18 and triggers it.
    if ((stored + 1) * 2 > table.capacity()) table.grow();
    NumberSlot& slot = table[table.slot_of(cells[k])];
    ASSERT_TRUE(slot.empty()) << k;
    slot = {cells[k], k};
    ++stored;
  }
  EXPECT_GE(table.capacity(), 2 * cells.size());
  for (std::uint32_t k = 0; k < cells.size(); ++k) {
    const NumberSlot& slot = table[table.slot_of(cells[k])];
    EXPECT_EQ(slot.number, k);
    EXPECT_EQ(slot.cell, cells[k]);
  }
  for (const GridCell absent : {GridCell{6, 0, 0}, GridCell{0, 0, 3}, GridCell{1 << 21, 0, 0}, GridCell{-7, -7, -7}}) {
    EXPECT_TRUE(table[table.slot_of(absent)].empty());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
