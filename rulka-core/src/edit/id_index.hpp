#pragma once
// Position of the first element with a given id in a list (objects of a
// model, vertices of a mesh). Built once per edit so that an edit of k
// entries over n elements costs O(n + k) instead of O(n * k). Lookups do not
// depend on any iteration order.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka::edit_detail {

template <class T>
class FirstIndexById {
 public:
  FirstIndexById() = default;

  // `items` must keep its elements and their ids while the index is used.
  explicit FirstIndexById(std::span<const T> items, std::size_t expected_lookups = SIZE_MAX) : items_(items) {
    // A short list or a lookup or two: scanning is cheaper than a table.
    if (items.size() <= kScanLimit || expected_lookups <= 2) return;
    const std::size_t capacity = std::bit_ceil(items.size() * 2);
    mask_ = capacity - 1;
    slots_.assign(capacity, kEmpty);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::size_t slot = IdHash{}(items[i].id) & mask_;
      while (true) {
        const std::uint32_t occupant = slots_[slot];
        if (occupant == kEmpty) {
          slots_[slot] = static_cast<std::uint32_t>(i);
          break;
        }
        if (items_[occupant].id == items[i].id) break;  // the first one stays
        slot = (slot + 1) & mask_;
      }
    }
  }

  std::optional<std::size_t> find(const Uuid& id) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) return i;
      }
      return std::nullopt;
    }
    std::size_t slot = IdHash{}(id) & mask_;
    while (true) {
      const std::uint32_t occupant = slots_[slot];
      if (occupant == kEmpty) return std::nullopt;
      if (items_[occupant].id == id) return occupant;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  static constexpr std::size_t kScanLimit = 8;
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::span<const T> items_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

}  // namespace rulka::edit_detail
