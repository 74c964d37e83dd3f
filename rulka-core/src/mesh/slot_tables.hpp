#pragma once
// Dense slot numbers for ids and for unordered index pairs, for the hot loops
// of the topology code. A flat table holds as many keys as the caller
// expects; keys beyond that (only damaged or unusual input has them) go to
// a node map. Sizing the flat table for the worst case instead would make it
// several times larger than the mesh, and on large meshes every probe would
// miss the cache.
#include <cstdint>
#include <unordered_map>

#include "mesh/index_tables.hpp"
#include "rulka/base/id_hash.hpp"

namespace rulka::topology_detail {

inline constexpr std::uint32_t kNoSlot = detail::kNoIndex;

class IdSlots {
 public:
  explicit IdSlots(std::size_t expected) : table_(expected + 1), room_(expected + 1) {}

  std::uint32_t find(const Uuid& id) const {
    const std::uint32_t slot = table_.find(id);
    if (slot != kNoSlot || overflow_.empty()) return slot;
    const auto found = overflow_.find(id);
    return found == overflow_.end() ? kNoSlot : found->second;
  }

  // Starts loading the slot a look-up of `id` reads first.
  void prefetch(const Uuid& id) const { table_.prefetch(id); }

  // The slot of `id`, numbering it `next` (and raising `next`) when new.
  std::uint32_t find_or_number(const Uuid& id, std::uint32_t& next) {
    std::uint32_t slot = find(id);
    if (slot != kNoSlot) return slot;
    slot = next++;
    if (room_ > 0) {
      table_.assign(id, slot);
      --room_;
    } else {
      overflow_.emplace(id, slot);
    }
    return slot;
  }

 private:
  detail::IdIndexTable table_;
  std::size_t room_;
  IdMap<std::uint32_t> overflow_;
};

class PairSlots {
 public:
  explicit PairSlots(std::size_t expected) : table_(expected + 1), room_(expected + 1) {}

  // The slot of the unordered pair {a, b}, numbering it `next` (and raising
  // `next`) when new; `inserted` tells which.
  std::uint32_t find_or_number(std::uint32_t a, std::uint32_t b, std::uint32_t& next, bool& inserted) {
    const std::uint64_t key = detail::PairIndexTable::key(a, b);
    std::uint32_t slot = table_.find(key);
    if (slot == kNoSlot && !overflow_.empty()) {
      const auto found = overflow_.find(key);
      if (found != overflow_.end()) slot = found->second;
    }
    inserted = slot == kNoSlot;
    if (!inserted) return slot;
    slot = next++;
    if (room_ > 0) {
      table_.find_or_insert(key, slot);
      --room_;
    } else {
      overflow_.emplace(key, slot);
    }
    return slot;
  }

  void prefetch(std::uint32_t a, std::uint32_t b) const { table_.prefetch(detail::PairIndexTable::key(a, b)); }

  // The slot of the unordered pair {a, b}, or kNoSlot.
  std::uint32_t find(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t key = detail::PairIndexTable::key(a, b);
    const std::uint32_t slot = table_.find(key);
    if (slot != kNoSlot || overflow_.empty()) return slot;
    const auto found = overflow_.find(key);
    return found == overflow_.end() ? kNoSlot : found->second;
  }

 private:
  detail::PairIndexTable table_;
  std::size_t room_;
  std::unordered_map<std::uint64_t, std::uint32_t> overflow_;
};

}  // namespace rulka::topology_detail
