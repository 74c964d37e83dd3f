#pragma once
// Records of the edit history: the undo and redo entries, the coalescing key
// that merges continuous commits into one entry, the open gesture and brush
// stroke, and the modal tool interaction.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// Consecutive commits with the same key merge into one undo step. None
// never merges; `object_id` counts for the gesture and origin
// kinds only.
struct CoalescingKey {
  enum class Kind : std::uint8_t {
    gesture = 0,       // one pointer-gesture step on an object
    animation = 1,     // one timeline animation edit
    origin_move = 2,   // one move of an object's origin
    gizmo_drag = 3,    // one transform-gizmo drag step
    gesture_step = 4,  // one step of the open gesture; only edit/gesture.hpp hands it out
    none = 255,
  };
  Kind kind = Kind::none;
  Uuid object_id;

  static constexpr CoalescingKey none() { return CoalescingKey{}; }
  static constexpr CoalescingKey gesture(const Uuid& object) { return {Kind::gesture, object}; }
  static constexpr CoalescingKey animation() { return {Kind::animation, Uuid{}}; }
  static constexpr CoalescingKey origin_move(const Uuid& object) { return {Kind::origin_move, object}; }
  static constexpr CoalescingKey gizmo_drag() { return {Kind::gizmo_drag, Uuid{}}; }
  constexpr bool is_none() const { return kind == Kind::none; }
  friend constexpr bool operator==(const CoalescingKey&, const CoalescingKey&) = default;
};

// Whether a commit with `incoming` merges into the entry made under `stored`:
// neither is none, the kinds are equal and, for the gesture and origin
// kinds, so are the objects.
constexpr bool coalescing_keys_merge(const CoalescingKey& stored, const CoalescingKey& incoming) {
  if (stored.is_none() || incoming.is_none() || stored.kind != incoming.kind) return false;
  if (incoming.kind == CoalescingKey::Kind::gesture || incoming.kind == CoalescingKey::Kind::origin_move) {
    return stored.object_id == incoming.object_id;
  }
  return true;
}

struct HistoryEntry {
  DocumentEdit forward;  // what redo applies
  DocumentEdit inverse;  // what undo applies
  SelectionState selection_before;
  SelectionState selection_after;  // after the edit and its selection follow-up
  // Set for a mesh edit whose values were exchanged with the document's
  // instead of copied: the side applied last (the forward edit on the undo
  // stack, the inverse on the redo stack) then names its objects only, and
  // its values are the document's own. Undo and redo exchange them back, so
  // a large mesh is held once and never copied on the way.
  bool applied_side_in_document = false;
  // The model contents before and after this entry, as named by the
  // document's state serials (see known_model_state); 0 where they were not
  // known. Bookkeeping, left out of the entry's value.
  std::uint64_t state_before = 0;
  std::uint64_t state_after = 0;
  // The command whose step this is, which names it in the Undo and Redo
  // texts (edit/history_labels.hpp); none for an edit no command made.
  // Bookkeeping too.
  std::optional<CommandId> command = std::nullopt;
  friend bool operator==(const HistoryEntry& a, const HistoryEntry& b) {
    return a.forward == b.forward && a.inverse == b.inverse && a.selection_before == b.selection_before &&
           a.selection_after == b.selection_after && a.applied_side_in_document == b.applied_side_in_document;
  }
};

// The undo or the redo stack, newest last. Entries are shared between copies
// of a stack and never change while shared, so a copy (a tool interaction's
// snapshot, a preview's scratch document) copies pointers, not the meshes the
// entries hold. Equality compares the entries' values.
class HistoryStack {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const HistoryEntry& back() const { return *entries_.back(); }
  const HistoryEntry& operator[](std::size_t index) const { return *entries_[index]; }

  void push_back(HistoryEntry entry) { entries_.push_back(std::make_shared<HistoryEntry>(std::move(entry))); }
  // Cannot fail after reserve_one_more, nor where an entry was taken off.
  void push_back(std::shared_ptr<HistoryEntry> entry) { entries_.push_back(std::move(entry)); }
  // Room for one more entry, taken before a change that must not be left
  // half done by running out of memory.
  void reserve_one_more() {
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
  }
  void pop_back() { entries_.pop_back(); }
  void clear() { entries_.clear(); }
  // Takes the newest entry off the stack without copying it.
  std::shared_ptr<HistoryEntry> take_back() {
    std::shared_ptr<HistoryEntry> entry = std::move(entries_.back());
    entries_.pop_back();
    return entry;
  }
  // An entry (the newest), to change in place; copied first when another
  // stack shares it, so the other stack keeps the old value.
  HistoryEntry& mutable_at(std::size_t index) {
    std::shared_ptr<HistoryEntry>& entry = entries_[index];
    if (entry.use_count() > 1) entry = std::make_shared<HistoryEntry>(*entry);
    return *entry;
  }
  HistoryEntry& mutable_back() { return mutable_at(entries_.size() - 1); }

  friend bool operator==(const HistoryStack& a, const HistoryStack& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (std::size_t i = 0; i < a.entries_.size(); ++i) {
      if (a.entries_[i] != b.entries_[i] && !(*a.entries_[i] == *b.entries_[i])) return false;
    }
    return true;
  }

 private:
  std::vector<std::shared_ptr<HistoryEntry>> entries_;
};

// A brush stroke's per-sample key: object, face and mirror mask (bit 0 x,
// bit 1 y, bit 2 z), ordered in that order.
struct PaintStrokeKey {
  Uuid object_id;
  Uuid face_id;
  std::uint8_t mirror_mask = 0;
  friend constexpr bool operator==(const PaintStrokeKey&, const PaintStrokeKey&) = default;
  friend constexpr std::strong_ordering operator<=>(const PaintStrokeKey&, const PaintStrokeKey&) = default;
};

// An open paint or UV brush stroke. Samples are applied to the document
// directly; finishing the stroke records it as one history entry.
struct PendingUvStroke {
  // Each touched object's mesh and UV workspace from before the stroke's
  // first sample on it, ascending by id.
  std::map<Uuid, ObjectUvState> before_states;
  // The painting code's own state (previous sample points); dropped when
  // the stroke finishes.
  std::map<PaintStrokeKey, Vector3> brush_state;
  SelectionState selection_at_start;
  // The revision the brush left the document at after its last change; while
  // it still holds, the objects of `before_states` are known synchronised and
  // the brush may paint them in place.
  std::optional<std::uint64_t> brush_revision;
  friend bool operator==(const PendingUvStroke&, const PendingUvStroke&) = default;
};

// The open gesture (edit/gesture.hpp): the history as it found it. The
// undo entries above `undo_found`'s depth are its own steps, since anything
// else that records an entry ends the gesture first.
struct OpenGesture {
  std::uint64_t serial = 0;
  HistoryStack undo_found;  // for a cancel, which also puts back entries changed since
  HistoryStack redo_found;  // put back when the gesture leaves no step
  friend bool operator==(const OpenGesture&, const OpenGesture&) = default;
};

// An open modal tool interaction: a gesture a tool began. Ending the
// gesture, by any means, closes the interaction; cancelling it takes back
// the gesture's steps.
struct ToolInteraction {
  CommandId tool = CommandId::move;
  std::uint64_t gesture = 0;  // the serial of its gesture
  // The active material when the interaction opened, for a cancel that
  // removes the material active since.
  std::optional<Uuid> active_material_id;
  friend bool operator==(const ToolInteraction&, const ToolInteraction&) = default;
};

}  // namespace rulka
