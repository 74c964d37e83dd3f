#pragma once
// Open-addressing tables from an id, or from an unordered pair of indices, to
// a dense index. Lookup only: their iteration order is never observed. The
// hash is keyed per process so crafted ids cannot force long probe chains.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/id_index_table.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka::detail {

inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

using ::rulka::mix64;
using ::rulka::table_seed;

inline std::size_t table_capacity(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity < expected * 2) capacity *= 2;
  return capacity;
}

// Id to index (see id_index_table.hpp): indices apart from the keys, so a
// miss probes the 4-byte array.
using IdIndexTable = ::rulka::IdIndexTable<IdTableLayout::split>;
static_assert(kNoIndex == kNoIdIndex);

// Vertex id to list position, for loops where nearly every look-up finds its
// id: key and position side by side, one line a probe.
using VertexIndex = ::rulka::IdIndexTable<IdTableLayout::packed>;

// Unordered index pair {a, b} to index; a fixed capacity sized by the caller
// for at most `expected` distinct pairs.
class PairIndexTable {
 public:
  // A key is only read where a value is stored, so the keys' storage is left
  // as the allocator gives it (a fresh table faults in a third of its bytes).
  explicit PairIndexTable(std::size_t expected)
      : keys_(std::make_unique_for_overwrite<std::uint64_t[]>(table_capacity(expected))),
        values_(table_capacity(expected), kNoIndex),
        mask_(values_.size() - 1),
        seed_(table_seed()) {}

  static std::uint64_t key(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
  }

  // The index stored for the pair, or `fresh` after storing it.
  std::uint32_t find_or_insert(std::uint64_t pair, std::uint32_t fresh) {
    std::size_t i = slot_of(pair);
    if (values_[i] == kNoIndex) {
      keys_[i] = pair;
      values_[i] = fresh;
    }
    return values_[i];
  }

  std::uint32_t find(std::uint64_t pair) const { return values_[slot_of(pair)]; }

  // Starts loading the home slot of `pair`, as IdIndexTable::prefetch.
  void prefetch(std::uint64_t pair) const {
    const std::size_t i = static_cast<std::size_t>(mix64(pair ^ seed_)) & mask_;
    prefetch_for_read(&values_[i]);
    prefetch_for_read(&keys_[i]);
  }

 private:
  std::size_t slot_of(std::uint64_t pair) const {
    std::size_t i = static_cast<std::size_t>(mix64(pair ^ seed_)) & mask_;
    while (values_[i] != kNoIndex && keys_[i] != pair) i = (i + 1) & mask_;
    return i;
  }

  std::unique_ptr<std::uint64_t[]> keys_;
  std::vector<std::uint32_t> values_;  // kNoIndex marks an empty slot
  std::size_t mask_;
  std::uint64_t seed_;
};

}  // namespace rulka::detail
