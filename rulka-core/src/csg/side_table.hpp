#pragma once
// Directed face side (a pair of vertex slots) -> a 32-bit value, open
// addressing over a fixed capacity: a node-based map costs more in
// allocation than in lookups. Keys are pairs of the caller's own indices,
// never outside data, so the hash needs no per-process key.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mesh/index_tables.hpp"

namespace rulka::csg_detail {

inline constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

inline std::uint64_t directed_key(std::uint32_t from, std::uint32_t to) { return (std::uint64_t{from} << 32) | to; }

class SideTable {
 public:
  explicit SideTable(std::size_t expected)
      : keys_(detail::table_capacity(expected), kEmpty), values_(keys_.size(), kNoSlot), mask_(keys_.size() - 1) {}

  void assign(std::uint64_t key, std::uint32_t value) {
    const std::size_t i = slot_of(key);
    keys_[i] = key;
    values_[i] = value;
  }
  // Keeps the first value stored for a key.
  void insert(std::uint64_t key, std::uint32_t value) {
    const std::size_t i = slot_of(key);
    if (keys_[i] == kEmpty) {
      keys_[i] = key;
      values_[i] = value;
    }
  }
  std::uint32_t find(std::uint64_t key) const { return values_[slot_of(key)]; }

 private:
  static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();
  std::size_t slot_of(std::uint64_t key) const {
    std::size_t i = static_cast<std::size_t>(detail::mix64(key)) & mask_;
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
    return i;
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_;
};

}  // namespace rulka::csg_detail
