#pragma once
// The fields of a SelectionState: each holds its value beside a stamp, the
// value of one process-wide counter taken whenever the value changed. Reads
// look like the plain value (a set, an optional id, the mode); every write
// goes through a member that takes a new stamp when the value changes, so
// the selection's stamp (the largest of its fields') tells a frame whether
// anything it keyed on the selection may be stale without visiting 100,000
// ids.
//
// Invariant: two fields (in any states, in any thread) with one stamp hold
// one value. A copy keeps the stamp of what it copies; anything else that
// changes a value, or may have (assignment, a moved-from source), takes a
// new stamp. Zero is the stamp of a default value.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka {

// Larger than every stamp handed out before, in any thread.
std::uint64_t next_selection_stamp() noexcept;

template <class T>
class SelectionField {
 public:
  SelectionField() = default;
  SelectionField(const SelectionField&) = default;
  SelectionField(SelectionField&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : value_(std::move(other.value_)), stamp_(other.stamp_) {
    other.stamp_ = next_selection_stamp();
  }
  SelectionField& operator=(const SelectionField& other) {
    if (this != &other) changed() = other.value_;
    return *this;
  }
  SelectionField& operator=(SelectionField&& other) noexcept(std::is_nothrow_move_assignable_v<T>) {
    if (this != &other) {
      changed() = std::move(other.value_);
      other.stamp_ = next_selection_stamp();
    }
    return *this;
  }
  ~SelectionField() = default;

  const T& get() const noexcept { return value_; }
  operator const T&() const noexcept { return value_; }  // NOLINT: reads as the plain value
  std::uint64_t stamp() const noexcept { return stamp_; }

 protected:
  // The value, for a write that changes it.
  T& changed() noexcept {
    stamp_ = next_selection_stamp();
    return value_;
  }

  T value_{};
  std::uint64_t stamp_ = 0;
};

enum class ComponentSelectionMode : std::uint8_t {
  object = 0,
  vertex = 1,
  edge = 2,
  face = 3,
  paint = 4,   // faces, for painting; converted like face mode
  camera = 5,  // selects nothing of its own; component sets carried unchanged
  scene = 6,   // likewise
};

class SelectionModeField : public SelectionField<ComponentSelectionMode> {
 public:
  SelectionModeField& operator=(ComponentSelectionMode mode) noexcept {
    if (value_ != mode) changed() = mode;
    return *this;
  }
  // For the places that store or index by the mode's number.
  template <std::integral I>
  explicit operator I() const noexcept {
    return static_cast<I>(value_);
  }
  friend bool operator==(const SelectionModeField& a, const SelectionModeField& b) noexcept {
    return a.value_ == b.value_;
  }
  friend bool operator==(const SelectionModeField& a, ComponentSelectionMode b) noexcept { return a.value_ == b; }
};

class SelectionActiveId : public SelectionField<std::optional<Uuid>> {
 public:
  SelectionActiveId& operator=(const std::optional<Uuid>& id) {
    if (value_ != id) changed() = id;
    return *this;
  }
  SelectionActiveId& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  void reset() noexcept {
    if (value_) changed().reset();
  }
  void emplace(const Uuid& id) { *this = std::optional<Uuid>(id); }

  explicit operator bool() const noexcept { return value_.has_value(); }
  bool has_value() const noexcept { return value_.has_value(); }
  const Uuid& operator*() const noexcept { return *value_; }
  const Uuid* operator->() const noexcept { return &*value_; }
  const Uuid& value() const { return value_.value(); }
  Uuid value_or(const Uuid& fallback) const { return value_.value_or(fallback); }

  friend bool operator==(const SelectionActiveId& a, const SelectionActiveId& b) { return a.value_ == b.value_; }
  friend bool operator==(const SelectionActiveId& a, const std::optional<Uuid>& b) { return a.value_ == b; }
  friend bool operator==(const SelectionActiveId& a, const Uuid& b) { return a.value_ == b; }
  friend bool operator==(const SelectionActiveId& a, std::nullopt_t) noexcept { return !a.value_; }
};

class SelectionIdSet : public SelectionField<IdSet> {
 public:
  using value_type = Uuid;
  using size_type = IdSet::size_type;
  using const_iterator = IdSet::const_iterator;
  using iterator = IdSet::const_iterator;

  SelectionIdSet& operator=(IdSet ids) {
    changed() = std::move(ids);
    return *this;
  }

  size_type size() const noexcept { return value_.size(); }
  bool empty() const noexcept { return value_.empty(); }
  bool contains(const Uuid& id) const { return value_.contains(id); }
  size_type count(const Uuid& id) const { return value_.count(id); }
  const_iterator find(const Uuid& id) const { return value_.find(id); }
  const_iterator begin() const noexcept { return value_.begin(); }
  const_iterator end() const noexcept { return value_.end(); }
  const_iterator cbegin() const noexcept { return value_.cbegin(); }
  const_iterator cend() const noexcept { return value_.cend(); }

  std::pair<const_iterator, bool> insert(const Uuid& id) {
    const auto [at, inserted] = value_.insert(id);
    if (inserted) stamp_ = next_selection_stamp();
    return {at, inserted};
  }
  template <class It>
  void insert(It first, It last) {
    const size_type before = value_.size();
    value_.insert(first, last);
    if (value_.size() != before) stamp_ = next_selection_stamp();
  }
  void insert(std::initializer_list<Uuid> ids) { insert(ids.begin(), ids.end()); }
  std::pair<const_iterator, bool> emplace(const Uuid& id) { return insert(id); }
  size_type erase(const Uuid& id) {
    const size_type erased = value_.erase(id);
    if (erased != 0) stamp_ = next_selection_stamp();
    return erased;
  }
  const_iterator erase(const_iterator at) { return changed().erase(at); }
  void clear() noexcept {
    if (!value_.empty()) changed().clear();
  }
  void reserve(size_type count) { value_.reserve(count); }  // the members stay
  // Moves the members out, leaving the set empty.
  IdSet take() { return std::exchange(changed(), IdSet{}); }
  // The set for a routine that fills an `IdSet&` in place. The stamp is
  // taken first, so use the reference at once and never keep it.
  IdSet& edit() noexcept { return changed(); }

  friend bool operator==(const SelectionIdSet& a, const SelectionIdSet& b) { return a.value_ == b.value_; }
  friend bool operator==(const SelectionIdSet& a, const IdSet& b) { return a.value_ == b; }
};

}  // namespace rulka
