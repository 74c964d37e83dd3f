#pragma once
// Id to dense index by open addressing with linear probing: the lookup table
// of every hot loop that turns ids into array positions. Lookup only, its
// iteration order is never observed. The hash is keyed per process so
// crafted ids cannot force long probe chains.
//
// A table is sized once for `expected` ids and then filled through `assign`
// and `assign_if_absent`, which never grow it (the caller counted); or it
// grows through `assign_growing` and `number`, doubling before it passes
// half full, for callers that cannot tell their count up front.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka {

inline constexpr std::uint32_t kNoIdIndex = 0xFFFFFFFFu;

enum class IdTableLayout : std::uint8_t {
  // Keys and indices in two arrays: a probe past an empty slot reads only
  // the 4-byte index array.
  split,
  // Key and index side by side: a probe that finds its id reads one line.
  packed,
};

// Called with a table's fresh storage before it is first written, e.g. to
// advise the system on a very large buffer.
using IdTableStorageAdvice = void (*)(void* data, std::size_t bytes);

namespace id_table_detail {

inline std::size_t capacity_for(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity < expected * 2) capacity *= 2;
  return capacity;
}

template <class T>
void fill_vector(std::vector<T>& v, std::size_t count, const T& value, IdTableStorageAdvice advice) {
  v.clear();
  if (advice != nullptr) {
    v.reserve(count);
    advice(v.data(), v.capacity() * sizeof(T));
  }
  v.assign(count, value);
}

template <IdTableLayout Layout>
class IdTableStore;

template <>
class IdTableStore<IdTableLayout::split> {
 public:
  IdTableStore() = default;
  IdTableStore(IdTableStore&&) noexcept = default;
  IdTableStore& operator=(IdTableStore&&) noexcept = default;
  IdTableStore(const IdTableStore& other) : values_(other.values_) { copy_keys_of(other); }
  IdTableStore& operator=(const IdTableStore& other) {
    if (this != &other) {
      values_ = other.values_;
      copy_keys_of(other);
    }
    return *this;
  }

  void fill(std::size_t capacity, IdTableStorageAdvice advice) {
    // A key is only read where an index is stored, so the keys' storage is
    // left as the allocator gives it: a fresh table writes a fifth of its
    // bytes instead of all of them (on fresh memory, faults in a fifth).
    if (!keys_ || key_room_ < capacity) {
      keys_ = std::make_unique_for_overwrite<KeyBytes[]>(capacity);
      key_room_ = capacity;
    }
    if (advice != nullptr) advice(keys_.get(), key_room_ * sizeof(KeyBytes));
    fill_vector(values_, capacity, kNoIdIndex, advice);
  }
  std::size_t capacity() const { return values_.size(); }
  Uuid key(std::size_t i) const {
    Uuid id;
    std::memcpy(id.bytes.data(), keys_[i].bytes, sizeof keys_[i].bytes);
    return id;
  }
  std::uint32_t value(std::size_t i) const { return values_[i]; }
  void set(std::size_t i, const Uuid& key, std::uint32_t value) {
    std::memcpy(keys_[i].bytes, key.bytes.data(), sizeof keys_[i].bytes);
    values_[i] = value;
  }
  void prefetch(std::size_t i) const {
    prefetch_for_read(&values_[i]);
    prefetch_for_read(&keys_[i]);
  }

 private:
  // An id's bytes without Uuid's zero initialiser.
  struct KeyBytes {
    std::uint8_t bytes[16];
  };

  // The keys of the stored slots (the others are never read).
  void copy_keys_of(const IdTableStore& other) {
    keys_ = std::make_unique_for_overwrite<KeyBytes[]>(other.values_.size());
    key_room_ = other.values_.size();
    for (std::size_t i = 0; i < other.values_.size(); ++i) {
      if (other.values_[i] != kNoIdIndex) keys_[i] = other.keys_[i];
    }
  }

  std::unique_ptr<KeyBytes[]> keys_;
  std::size_t key_room_ = 0;
  std::vector<std::uint32_t> values_;  // kNoIdIndex marks an empty slot
};

template <>
class IdTableStore<IdTableLayout::packed> {
 public:
  void fill(std::size_t capacity, IdTableStorageAdvice advice) { fill_vector(slots_, capacity, Slot{}, advice); }
  std::size_t capacity() const { return slots_.size(); }
  const Uuid& key(std::size_t i) const { return slots_[i].key; }
  std::uint32_t value(std::size_t i) const { return slots_[i].value; }
  void set(std::size_t i, const Uuid& key, std::uint32_t value) { slots_[i] = {key, value}; }
  void prefetch(std::size_t i) const { prefetch_for_read(&slots_[i]); }

 private:
  struct Slot {
    Uuid key;
    std::uint32_t value = kNoIdIndex;  // kNoIdIndex marks an empty slot
  };
  std::vector<Slot> slots_;
};

}  // namespace id_table_detail

template <IdTableLayout Layout = IdTableLayout::split>
class IdIndexTable {
 public:
  // A table for a handful of ids; `reset` sizes it for more.
  IdIndexTable() : IdIndexTable(0) {}
  explicit IdIndexTable(std::size_t expected, IdTableStorageAdvice advice = nullptr) { reset(expected, advice); }

  // Empties the table and sizes it for `expected` ids without growing.
  void reset(std::size_t expected, IdTableStorageAdvice advice = nullptr) {
    seed_ = table_seed();
    size_ = 0;
    store_.fill(id_table_detail::capacity_for(expected), advice);
    mask_ = store_.capacity() - 1;
  }

  // Distinct ids held.
  std::size_t size() const { return size_; }

  // Room for `expected` ids in all without moving again.
  void reserve(std::size_t expected) {
    const std::size_t capacity = id_table_detail::capacity_for(expected);
    if (capacity > store_.capacity()) rehash(capacity);
  }

  // Where the search for `id` starts, for loops that hash ahead of their
  // look-ups; stays valid while the table grows.
  std::size_t home(const Uuid& id) const { return static_cast<std::size_t>(table_hash(seed_, id)); }

  // Starts loading the slot a look-up of `id` reads first: on a large mesh
  // every probe is a cache miss, and a loop that knows its ids a few steps
  // ahead overlaps them.
  void prefetch(const Uuid& id) const { prefetch_home(home(id)); }
  void prefetch_home(std::size_t home) const { store_.prefetch(home & mask_); }

  // The index of `id`, or kNoIdIndex.
  std::uint32_t find(const Uuid& id) const { return find(id, home(id)); }
  std::uint32_t find(const Uuid& id, std::size_t home) const { return store_.value(slot_of(id, home)); }

  // Stores `index` for `id`, replacing what it had (the later wins). Returns
  // the index it had before, or kNoIdIndex. Never grows.
  std::uint32_t assign(const Uuid& id, std::uint32_t index) { return put(slot_of(id, home(id)), id, index); }

  // Stores `index` only when `id` has none (the first wins). Returns the
  // index it had before, or kNoIdIndex when it stored. Never grows.
  std::uint32_t assign_if_absent(const Uuid& id, std::uint32_t index) {
    const std::size_t i = slot_of(id, home(id));
    const std::uint32_t previous = store_.value(i);
    if (previous == kNoIdIndex) put(i, id, index);
    return previous;
  }

  // `assign` that doubles the table first when one more id would pass half
  // full.
  std::uint32_t assign_growing(const Uuid& id, std::uint32_t index) {
    if ((size_ + 1) * 2 > store_.capacity()) rehash(store_.capacity() * 2);
    return assign(id, index);
  }

  // The index of `id`, numbering it `size()` when new (first seen, first
  // numbered); grows as needed.
  std::uint32_t number(const Uuid& id) { return number(id, home(id)); }
  std::uint32_t number(const Uuid& id, std::size_t home) {
    std::size_t i = slot_of(id, home);
    const std::uint32_t known = store_.value(i);
    if (known != kNoIdIndex) return known;
    if ((size_ + 1) * 2 > store_.capacity()) {
      rehash(store_.capacity() * 2);
      i = slot_of(id, home);
    }
    const auto fresh = static_cast<std::uint32_t>(size_);
    put(i, id, fresh);
    return fresh;
  }

 private:
  // The slot holding `id`, or the empty slot where it would go.
  std::size_t slot_of(const Uuid& id, std::size_t home) const {
    std::size_t i = home & mask_;
    while (store_.value(i) != kNoIdIndex && store_.key(i) != id) i = (i + 1) & mask_;
    return i;
  }

  std::uint32_t put(std::size_t i, const Uuid& id, std::uint32_t index) {
    const std::uint32_t previous = store_.value(i);
    if (previous == kNoIdIndex) ++size_;
    store_.set(i, id, index);
    return previous;
  }

  void rehash(std::size_t capacity) {
    id_table_detail::IdTableStore<Layout> old = std::move(store_);
    store_.fill(capacity, nullptr);
    mask_ = capacity - 1;
    for (std::size_t k = 0; k < old.capacity(); ++k) {
      const std::uint32_t value = old.value(k);
      if (value == kNoIdIndex) continue;
      std::size_t i = home(old.key(k)) & mask_;
      while (store_.value(i) != kNoIdIndex) i = (i + 1) & mask_;
      store_.set(i, old.key(k), value);
    }
  }

  id_table_detail::IdTableStore<Layout> store_;
  std::size_t mask_ = 0;
  std::uint64_t seed_ = 0;
  std::size_t size_ = 0;
};

}  // namespace rulka
