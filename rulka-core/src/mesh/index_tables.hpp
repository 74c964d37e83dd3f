#pragma once
// Open-addressing tables from an id, or from an unordered pair of indices, to
// a dense index. Lookup only: their iteration order is never observed. The
// hash is keyed per process so crafted ids cannot force long probe chains.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "rulka/base/id_hash.hpp"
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

// Id to index. Inserting an id again replaces its index (the later wins).
// Sized once by `expected`, or growing: a table filled only through
// `assign_growing` doubles before it passes half full, for callers that
// cannot tell their count up front.
class IdIndexTable {
 public:
  explicit IdIndexTable(std::size_t expected)
      : keys_(table_capacity(expected)),
        values_(keys_.size(), kNoIndex),
        mask_(keys_.size() - 1),
        seed_(table_seed()) {}

  // Returns the index the id had before, or kNoIndex.
  std::uint32_t assign(const Uuid& id, std::uint32_t index) {
    std::size_t i = slot_of(id);
    const std::uint32_t previous = values_[i];
    keys_[i] = id;
    values_[i] = index;
    return previous;
  }

  std::uint32_t find(const Uuid& id) const { return values_[slot_of(id)]; }

  // `assign` for the growing mode; `grown_count` counts its distinct ids.
  std::uint32_t assign_growing(const Uuid& id, std::uint32_t index) {
    if ((grown_count_ + 1) * 2 > keys_.size()) rehash(keys_.size() * 2);
    const std::uint32_t previous = assign(id, index);
    if (previous == kNoIndex) ++grown_count_;
    return previous;
  }
  std::size_t grown_count() const { return grown_count_; }

  // Room for `expected` ids in all without moving again.
  void reserve(std::size_t expected) {
    if (table_capacity(expected) > keys_.size()) rehash(table_capacity(expected));
  }

  // Starts loading the home slot of `id`, for a loop that looks it up a few
  // steps later: on a large mesh every probe is a cache miss.
  void prefetch(const Uuid& id) const {
    const std::size_t i = static_cast<std::size_t>(table_hash(seed_, id)) & mask_;
    prefetch_for_read(&values_[i]);
    prefetch_for_read(&keys_[i]);
  }

 private:
  void rehash(std::size_t capacity) {
    const std::vector<Uuid> keys = std::move(keys_);
    const std::vector<std::uint32_t> values = std::move(values_);
    keys_.assign(capacity, Uuid{});
    values_.assign(capacity, kNoIndex);
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (values[i] == kNoIndex) continue;
      const std::size_t slot = slot_of(keys[i]);
      keys_[slot] = keys[i];
      values_[slot] = values[i];
    }
  }

  std::size_t slot_of(const Uuid& id) const {
    std::size_t i = static_cast<std::size_t>(table_hash(seed_, id)) & mask_;
    while (values_[i] != kNoIndex && keys_[i] != id) i = (i + 1) & mask_;
    return i;
  }

  std::vector<Uuid> keys_;
  std::vector<std::uint32_t> values_;  // kNoIndex marks an empty slot
  std::size_t mask_;
  std::uint64_t seed_;
  std::size_t grown_count_ = 0;  // distinct ids entered by assign_growing
};

// Unordered index pair {a, b} to index; a fixed capacity sized by the caller
// for at most `expected` distinct pairs.
class PairIndexTable {
 public:
  explicit PairIndexTable(std::size_t expected)
      : keys_(table_capacity(expected)),
        values_(keys_.size(), kNoIndex),
        mask_(keys_.size() - 1),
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

  // As IdIndexTable::prefetch.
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

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_;
  std::uint64_t seed_;
};

}  // namespace rulka::detail
