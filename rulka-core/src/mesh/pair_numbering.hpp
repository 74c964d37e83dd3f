#pragma once
// Dense numbers for unordered pairs of dense numbers (the edges between
// numbered vertices), in order of first use, for the hot loops that number a
// mesh's sides. Lookup only: nothing observes an order but the numbering's.
//
// Notation: a pair {a, b} is filed under its lower number: head[n] is the
// latest pair filed under n, older[p] the pair filed before p, high[p] p's
// higher number. A walk reads one or two entries on a mesh (a vertex is the
// lower end of about half its edges), where a hash table would read a
// random slot per side. A number that files very many pairs (the hub of a
// fan) would make the walks long, so past kLongWalk steps every pair moves
// into a hash table of pairs, which then serves all look-ups.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mesh/index_tables.hpp"

namespace rulka::detail {

class PairNumbering {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Room for numbers below `numbers` and about `expected` pairs.
  PairNumbering(std::size_t numbers, std::size_t expected) : head_(numbers, kNone) {
    high_.reserve(expected);
    older_.reserve(expected);
  }

  // Makes room for numbers below `numbers`.
  void extend(std::size_t numbers) {
    if (numbers > head_.size()) head_.resize(numbers, kNone);
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(high_.size()); }

  // The number of {a, b}, numbering it size() when new; `added` tells which.
  std::uint32_t find_or_add(std::uint32_t a, std::uint32_t b, bool& added) {
    const std::uint32_t low = std::min(a, b), high = std::max(a, b);
    if (!table_.empty()) {
      const std::size_t i = slot_of(key(low, high));
      added = table_values_[i] == kNone;
      if (!added) return table_values_[i];
      const std::uint32_t fresh = size();
      push(low, high);
      put(i, key(low, high), fresh);
      return fresh;
    }
    std::size_t steps = 0;
    for (std::uint32_t p = head_[low]; p != kNone; p = older_[p], ++steps) {
      if (high_[p] == high) {
        added = false;
        return p;
      }
    }
    added = true;
    const std::uint32_t fresh = size();
    push(low, high);
    if (steps > kLongWalk) move_into_table();
    return fresh;
  }

  // The number of {a, b}, or kNone.
  std::uint32_t find(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t low = std::min(a, b), high = std::max(a, b);
    if (!table_.empty()) return table_values_[slot_of(key(low, high))];
    if (low >= head_.size()) return kNone;
    for (std::uint32_t p = head_[low]; p != kNone; p = older_[p]) {
      if (high_[p] == high) return p;
    }
    return kNone;
  }

  // The higher number of pair p.
  std::uint32_t high(std::uint32_t p) const { return high_[p]; }

 private:
  static constexpr std::size_t kLongWalk = 32;

  static std::uint64_t key(std::uint32_t low, std::uint32_t high) { return (std::uint64_t{low} << 32) | high; }

  void push(std::uint32_t low, std::uint32_t high) {
    high_.push_back(high);
    older_.push_back(head_[low]);
    head_[low] = size() - 1;
  }

  std::size_t slot_of(std::uint64_t k) const {
    std::size_t i = static_cast<std::size_t>(mix64(k ^ seed_)) & (table_.size() - 1);
    while (table_values_[i] != kNone && table_[i] != k) i = (i + 1) & (table_.size() - 1);
    return i;
  }

  void put(std::size_t i, std::uint64_t k, std::uint32_t value) {
    table_[i] = k;
    table_values_[i] = value;
    if (size() * 2 > table_.size()) rehash(table_.size() * 2);
  }

  void rehash(std::size_t capacity) {
    table_.assign(capacity, 0);
    table_values_.assign(capacity, kNone);
    for (std::uint32_t low = 0; low < head_.size(); ++low) {
      for (std::uint32_t p = head_[low]; p != kNone; p = older_[p]) {
        const std::size_t i = slot_of(key(low, high_[p]));
        table_[i] = key(low, high_[p]);
        table_values_[i] = p;
      }
    }
  }

  void move_into_table() {
    seed_ = table_seed();
    rehash(table_capacity(size() * 2 + 16));
  }

  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> high_;
  std::vector<std::uint32_t> older_;
  // The hash table, once the walks grew long: keys and values per slot.
  std::vector<std::uint64_t> table_;
  std::vector<std::uint32_t> table_values_;
  std::uint64_t seed_ = 0;
};

}  // namespace rulka::detail
