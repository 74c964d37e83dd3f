#pragma once
// An open-addressing table from EdgeKey to a small record, for the hot loops
// of edge regeneration. Lookup only: iteration order is never observed, so
// the table may use a cheap hash (keyed per process so crafted ids cannot
// force collisions).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rulka/base/id_hash.hpp"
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
  // is large enough: a table reused across calls costs no fresh pages.
  void reset(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    if (slots_.size() < capacity) {
      slots_.assign(capacity, Slot{});
    } else {
      std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(capacity), Slot{});
    }
    mask_ = capacity - 1;
    size_ = 0;
  }

  // The value of `key`, inserted default-constructed when new; `inserted`
  // tells which.
  Value& find_or_insert(const EdgeKey& key, bool& inserted) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = hash(key) & mask_;
    while (slots_[i].used) {
      if (slots_[i].key == key) {
        inserted = false;
        return slots_[i].value;
      }
      i = (i + 1) & mask_;
    }
    slots_[i].used = true;
    slots_[i].key = key;
    slots_[i].value = Value{};
    ++size_;
    inserted = true;
    return slots_[i].value;
  }

 private:
  struct Slot {
    EdgeKey key;
    Value value{};
    bool used = false;
  };

  static std::uint64_t word(const Uuid& id, int half) {
    std::uint64_t w;
    std::memcpy(&w, id.bytes.data() + 8 * half, 8);
    return w;
  }

  std::size_t hash(const EdgeKey& key) const {
    std::uint64_t h = seed_;
    h ^= word(key.first, 0) * 0x9E3779B97F4A7C15ull;
    h = std::rotl(h, 27) ^ (word(key.first, 1) * 0xC2B2AE3D27D4EB4Full);
    h = std::rotl(h, 31) ^ (word(key.second, 0) * 0x165667B19E3779F9ull);
    h = std::rotl(h, 29) ^ (word(key.second, 1) * 0x94D049BB133111EBull);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }

  void grow() {
    std::vector<Slot> old(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(mask_ + 1));
    const std::size_t capacity = 2 * (mask_ + 1);
    if (slots_.size() < capacity) slots_.resize(capacity);
    std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(capacity), Slot{});
    mask_ = capacity - 1;
    size_ = 0;
    for (auto& slot : old) {
      if (!slot.used) continue;
      bool inserted = false;
      find_or_insert(slot.key, inserted) = std::move(slot.value);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::uint64_t seed_ = 0;
};

}  // namespace rulka::detail
