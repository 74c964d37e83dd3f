#pragma once
// An open-addressing table from EdgeKey to a small record, for the hot loops
// of edge regeneration. Lookup only: iteration order is never observed, so
// the table may use a cheap hash (keyed per process so crafted ids cannot
// force collisions).
//
// The probed part is kept small: a slot is one 64-bit word (a 32-bit tag of
// the key's hash and 1 + the entry's position), and the keys and values live
// in a dense list in insertion order. A large mesh's slots then stay in the
// cache far better than full keys would, and a probe that meets another key
// is nearly always told apart by the tag without reading the entry.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/prefetch.hpp"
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
  // is large enough: a table reused across calls costs no fresh pages.
  void reset(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    if (slots_.size() < capacity) slots_.resize(capacity);
    std::fill_n(slots_.begin(), capacity, std::uint64_t{0});
    mask_ = capacity - 1;
    entries_.clear();
    entries_.reserve(expected);
  }

  // The value of `key`, inserted default-constructed when new; `inserted`
  // tells which. The reference holds until the next insertion.
  Value& find_or_insert(const EdgeKey& key, bool& inserted) {
    const Words words = words_of(key);
    return find_or_insert(words, hash(words), inserted);
  }

  // The same in two steps: `locate` hashes the key and asks the processor to
  // fetch its slot, so that a loop can locate a few keys ahead of the one it
  // inserts and the memory latency overlaps.
  struct Located {
    std::array<std::uint64_t, 4> words;
    std::uint64_t hash;
  };
  Located locate(const EdgeKey& key) const {
    Located at{words_of(key), 0};
    at.hash = hash(at.words);
    prefetch_for_read(slots_.data() + (at.hash & mask_));
    return at;
  }
  Value& find_or_insert(const Located& at, bool& inserted) { return find_or_insert(at.words, at.hash, inserted); }

  // The value of a located key, or null when the key is absent.
  Value* find(const Located& at) {
    const std::uint64_t tag = tag_of(at.hash);
    std::size_t i = at.hash & mask_;
    while (const std::uint64_t slot = slots_[i]) {
      if ((slot & kTagBits) == tag) {
        Entry& entry = entries_[(slot & kIndexBits) - 1];
        if (entry.words == at.words) return &entry.value;
      }
      i = (i + 1) & mask_;
    }
    return nullptr;
  }

  // The keys in insertion order: key i is the i-th one inserted since the
  // last reset.
  std::size_t size() const { return entries_.size(); }
  EdgeKey key_at(std::size_t i) const {
    EdgeKey key;
    std::memcpy(key.first.bytes.data(), &entries_[i].words[0], 16);
    std::memcpy(key.second.bytes.data(), &entries_[i].words[2], 16);
    return key;
  }
  Value& value_at(std::size_t i) { return entries_[i].value; }

 private:
  // The key as four machine words: compared and hashed without memcmp.
  using Words = std::array<std::uint64_t, 4>;

  struct Entry {
    Words words;
    Value value;
  };

  static Words words_of(const EdgeKey& key) {
    Words w;
    std::memcpy(&w[0], key.first.bytes.data(), 16);
    std::memcpy(&w[2], key.second.bytes.data(), 16);
    return w;
  }

  std::uint64_t hash(const Words& w) const {
    std::uint64_t h = seed_;
    h ^= w[0] * 0x9E3779B97F4A7C15ull;
    h = std::rotl(h, 27) ^ (w[1] * 0xC2B2AE3D27D4EB4Full);
    h = std::rotl(h, 31) ^ (w[2] * 0x165667B19E3779F9ull);
    h = std::rotl(h, 29) ^ (w[3] * 0x94D049BB133111EBull);
    return mix64(h);
  }

  // The slot's high half: the hash's high half, never 0 so that a used slot
  // is never all zero.
  static std::uint64_t tag_of(std::uint64_t hash) { return (hash >> 32 | 1) << 32; }

  Value& find_or_insert(const Words& words, std::uint64_t hash, bool& inserted) {
    if ((entries_.size() + 1) * 2 > mask_ + 1) grow();
    const std::uint64_t tag = tag_of(hash);
    std::size_t i = hash & mask_;
    while (const std::uint64_t slot = slots_[i]) {
      if ((slot & kTagBits) == tag) {
        Entry& entry = entries_[(slot & kIndexBits) - 1];
        if (entry.words == words) {
          inserted = false;
          return entry.value;
        }
      }
      i = (i + 1) & mask_;
    }
    entries_.push_back(Entry{words, Value{}});
    slots_[i] = tag | entries_.size();
    inserted = true;
    return entries_.back().value;
  }

  void grow() {
    const std::size_t capacity = 2 * (mask_ + 1);
    if (slots_.size() < capacity) slots_.resize(capacity);
    std::fill_n(slots_.begin(), capacity, std::uint64_t{0});
    mask_ = capacity - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const std::uint64_t h = hash(entries_[e].words);
      std::size_t i = h & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = tag_of(h) | (e + 1);
    }
  }

  static constexpr std::uint64_t kIndexBits = 0xFFFF'FFFFull;
  static constexpr std::uint64_t kTagBits = ~kIndexBits;

  std::vector<std::uint64_t> slots_;  // 0: empty
  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
  std::uint64_t seed_ = 0;
};

}  // namespace rulka::detail
