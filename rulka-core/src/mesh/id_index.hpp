#pragma once
// Position of the first element with a given id in a list (objects of a
// model, vertices of a mesh). Built once per edit so that an edit of k
// entries over n elements costs O(n + k) instead of O(n * k). Lookups do not
// depend on any iteration order.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka::edit_detail {

struct IdWords {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const IdWords&, const IdWords&) = default;
};

inline IdWords id_words(const Uuid& id) {
  IdWords words;
  std::memcpy(&words.low, id.bytes.data(), 8);
  std::memcpy(&words.high, id.bytes.data() + 8, 8);
  return words;
}

template <class T>
class FirstIndexById {
 public:
  FirstIndexById() = default;

  // `items` must keep its elements and their ids while the index is used.
  explicit FirstIndexById(std::span<const T> items, std::size_t expected_lookups = SIZE_MAX) : items_(items) {
    // A short list or a lookup or two: scanning is cheaper than a table.
    if (items.size() <= kScanLimit || expected_lookups <= 2) return;
    const std::size_t capacity = std::bit_ceil(items.size() * 2);
    shift_ = 64 - std::countr_zero(capacity);
    mask_ = capacity - 1;
    // A multiplicative mix keyed per process: ids read from files cannot be
    // chosen to collide, and hashing stays a few instructions.
    const HashKey& key = process_hash_key();
    key0_ = key.k0 | 1;
    key1_ = key.k1;
    slots_.assign(capacity, Slot{});
    for (std::size_t i = 0; i < items.size(); ++i) {
      const IdWords words = id_words(items[i].id);
      std::size_t slot = slot_of(words);
      while (true) {
        Slot& occupant = slots_[slot];
        if (occupant.index == kEmpty) {
          occupant = Slot{words, static_cast<std::uint32_t>(i)};
          break;
        }
        if (occupant.words == words) break;  // the first one stays
        slot = (slot + 1) & mask_;
      }
    }
  }

  std::optional<std::size_t> find(const Uuid& id) const {
    const IdWords words = id_words(id);
    if (slots_.empty()) {
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (id_words(items_[i].id) == words) return i;
      }
      return std::nullopt;
    }
    std::size_t slot = slot_of(words);
    while (true) {
      const Slot& occupant = slots_[slot];
      if (occupant.index == kEmpty) return std::nullopt;
      if (occupant.words == words) return occupant.index;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  static constexpr std::size_t kScanLimit = 8;
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    IdWords words;
    std::uint32_t index = kEmpty;
  };

  std::size_t slot_of(const IdWords& words) const {
    std::uint64_t h = (words.low ^ key1_) * key0_;
    h = (h ^ std::rotl(words.high, 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> shift_);
  }

  std::span<const T> items_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::uint64_t key0_ = 1;
  std::uint64_t key1_ = 0;
};

}  // namespace rulka::edit_detail
