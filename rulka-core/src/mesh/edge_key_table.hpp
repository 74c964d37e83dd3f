#pragma once
// An open-addressing table from EdgeKey to a small record, for the hot loops
// of edge regeneration. Lookup only: iteration order is never observed, so
// the table may use a cheap hash (keyed per process so crafted ids cannot
// force collisions).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::detail {

template <class Value>
class EdgeKeyTable {
 public:
  explicit EdgeKeyTable(std::size_t expected) {
    const HashKey& k = process_hash_key();
    seed_ = k.k0 ^ (k.k1 * 0x9E3779B97F4A7C15ull);
    reset(expected);
  }

  // Empties the table for about `expected` keys, keeping its memory when it
  // is large enough: a table reused across calls costs no fresh pages. Slots
  // carry the stamp of the fill that used them, so emptying is a new stamp,
  // not a pass over the memory.
  void reset(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    if (slots_.size() < capacity || stamp_ == UINT32_MAX) {
      slots_.assign(std::max(capacity, slots_.size()), Slot{});
      stamp_ = 0;
    }
    ++stamp_;
    mask_ = capacity - 1;
    size_ = 0;
  }

  // The value of `key`, inserted default-constructed when new; `inserted`
  // tells which.
  Value& find_or_insert(const EdgeKey& key, bool& inserted) {
    if ((size_ + 1) * 2 > mask_ + 1) grow();
    const Words words = words_of(key);
    std::size_t i = hash(words) & mask_;
    while (slots_[i].stamp == stamp_) {
      if (slots_[i].words == words) {
        inserted = false;
        return slots_[i].value;
      }
      i = (i + 1) & mask_;
    }
    slots_[i].stamp = stamp_;
    slots_[i].words = words;
    slots_[i].value = Value{};
    ++size_;
    inserted = true;
    return slots_[i].value;
  }

 private:
  // The key as four machine words: compared and hashed without memcmp.
  using Words = std::array<std::uint64_t, 4>;

  struct Slot {
    Words words{};
    Value value{};
    std::uint32_t stamp = 0;  // in use while equal to the table's stamp
  };

  static Words words_of(const EdgeKey& key) {
    Words w;
    std::memcpy(&w[0], key.first.bytes.data(), 16);
    std::memcpy(&w[2], key.second.bytes.data(), 16);
    return w;
  }

  std::size_t hash(const Words& w) const {
    std::uint64_t h = seed_;
    h ^= w[0] * 0x9E3779B97F4A7C15ull;
    h = std::rotl(h, 27) ^ (w[1] * 0xC2B2AE3D27D4EB4Full);
    h = std::rotl(h, 31) ^ (w[2] * 0x165667B19E3779F9ull);
    h = std::rotl(h, 29) ^ (w[3] * 0x94D049BB133111EBull);
    return static_cast<std::size_t>(mix64(h));
  }

  void grow() {
    std::vector<Slot> old;
    old.reserve(size_);
    for (std::size_t i = 0; i <= mask_; ++i) {
      if (slots_[i].stamp == stamp_) old.push_back(std::move(slots_[i]));
    }
    const std::size_t capacity = 2 * (mask_ + 1);
    if (slots_.size() < capacity || stamp_ == UINT32_MAX) {
      slots_.assign(std::max(capacity, slots_.size()), Slot{});
      stamp_ = 0;
    }
    ++stamp_;
    mask_ = capacity - 1;
    size_ = 0;
    for (Slot& slot : old) {
      const std::size_t at = insert_new(slot.words);
      slots_[at].value = std::move(slot.value);
    }
  }

  // Places a key known to be absent; returns its slot.
  std::size_t insert_new(const Words& words) {
    std::size_t i = hash(words) & mask_;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask_;
    slots_[i].stamp = stamp_;
    slots_[i].words = words;
    ++size_;
    return i;
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::uint64_t seed_ = 0;
  std::uint32_t stamp_ = 0;
};

}  // namespace rulka::detail
