#pragma once
// Cells of a grid of cubes in a hashed table, for the searches that bucket
// geometry in such a grid (near_point_grid.hpp, the crease search of
// symmetrize): open addressing with linear probing from a seeded hash of the
// cell, over a power-of-two number of slots. The table only finds a cell's
// slot; what a slot holds, and when the table grows, is its user's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"

namespace rulka::detail {

// A cell by its integer indices along x, y and z.
struct GridCell {
  std::int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const GridCell&, const GridCell&) = default;
};

// `Slot` holds its cell as `cell`, and `empty()` tells a slot that holds
// none; a default-made Slot is empty.
template <class Slot>
class CellTable {
 public:
  // At least `min_slots` slots, and at least 16.
  explicit CellTable(std::size_t min_slots) : seed_(table_seed()) {
    std::size_t capacity = 16;
    while (capacity < min_slots) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  std::size_t capacity() const { return slots_.size(); }
  Slot& operator[](std::size_t i) { return slots_[i]; }
  const Slot& operator[](std::size_t i) const { return slots_[i]; }

  // The slot holding `cell`, else the empty slot where it goes.
  std::size_t slot_of(const GridCell& cell) const {
    std::size_t i = home_of(cell);
    while (!slots_[i].empty() && !(slots_[i].cell == cell)) i = (i + 1) & mask_;
    return i;
  }

  // Starts loading the slot where the search for `cell` starts, for loops
  // that know their cells a few steps ahead (on a large table every look-up
  // misses the cache).
  void prefetch(const GridCell& cell) const { prefetch_for_read(&slots_[home_of(cell)]); }

  // Twice the slots, the stored ones moved: slot numbers found before no
  // longer hold.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.empty()) continue;
      std::size_t i = home_of(slot.cell);
      while (!slots_[i].empty()) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

 private:
  std::size_t home_of(const GridCell& cell) const {
    // Cells of a mesh of ordinary size pack into one word, hashed by one
    // mix; the packing is one-to-one, so it spreads them as well.
    constexpr std::int64_t kPackLimit = std::int64_t{1} << 20;
    if (cell.x > -kPackLimit && cell.x < kPackLimit && cell.y > -kPackLimit && cell.y < kPackLimit &&
        cell.z > -kPackLimit && cell.z < kPackLimit) {
      const auto packed = (static_cast<std::uint64_t>(cell.x + kPackLimit) << 42) |
                          (static_cast<std::uint64_t>(cell.y + kPackLimit) << 21) |
                          static_cast<std::uint64_t>(cell.z + kPackLimit);
      return static_cast<std::size_t>(mix64(seed_ ^ packed)) & mask_;
    }
    std::uint64_t h = mix64(seed_ ^ static_cast<std::uint64_t>(cell.x));
    h = mix64(h ^ static_cast<std::uint64_t>(cell.y));
    h = mix64(h ^ static_cast<std::uint64_t>(cell.z));
    return static_cast<std::size_t>(h) & mask_;
  }

  std::uint64_t seed_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace rulka::detail
