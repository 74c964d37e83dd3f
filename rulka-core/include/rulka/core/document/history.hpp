#pragma once
// Records of the edit history: the undo and redo entries, the coalescing key
// that merges continuous commits into one entry, the open brush stroke and
// the snapshot a modal tool interaction takes.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// Consecutive commits with the same key merge into one undo step. Kind 255
// is none and never merges; `object_id` counts for the gesture and origin
// kinds only.
struct CoalescingKey {
  static constexpr std::uint8_t kNone = 255;
  static constexpr std::uint8_t kGesture = 0;     // one pointer-gesture step on an object
  static constexpr std::uint8_t kAnimation = 1;   // one timeline animation edit
  static constexpr std::uint8_t kOriginMove = 2;  // one move of an object's origin
  static constexpr std::uint8_t kGizmoDrag = 3;   // one transform-gizmo drag step
  std::uint8_t kind = kNone;
  Uuid object_id;

  static constexpr CoalescingKey none() { return CoalescingKey{}; }
  static constexpr CoalescingKey gesture(const Uuid& object) { return {kGesture, object}; }
  static constexpr CoalescingKey animation() { return {kAnimation, Uuid{}}; }
  static constexpr CoalescingKey origin_move(const Uuid& object) { return {kOriginMove, object}; }
  static constexpr CoalescingKey gizmo_drag() { return {kGizmoDrag, Uuid{}}; }
  constexpr bool is_none() const { return kind == kNone; }
  friend constexpr bool operator==(const CoalescingKey&, const CoalescingKey&) = default;
};

// Whether a commit with `incoming` merges into the entry made under `stored`:
// neither is none, the kinds are equal and, for the gesture and origin
// kinds, so are the objects.
constexpr bool coalescing_keys_merge(const CoalescingKey& stored, const CoalescingKey& incoming) {
  if (stored.is_none() || incoming.is_none() || stored.kind != incoming.kind) return false;
  if (incoming.kind == CoalescingKey::kGesture || incoming.kind == CoalescingKey::kOriginMove) {
    return stored.object_id == incoming.object_id;
  }
  return true;
}

struct HistoryEntry {
  DocumentEdit forward;  // what redo applies
  DocumentEdit inverse;  // what undo applies
  SelectionState selection_before;
  SelectionState selection_after;  // after the edit and its selection follow-up
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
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

// What an open modal tool interaction puts back when it is cancelled.
struct ToolInteraction {
  ProjectModel model;
  SelectionState selection;
  std::vector<HistoryEntry> undo_stack;
  std::vector<HistoryEntry> redo_stack;
  std::uint64_t revision = 0;
  CommandId tool = CommandId::move;
  // The key of the interaction's own steps, taken from its first commit with
  // a key; none until then. Any other commit closes the interaction first.
  CoalescingKey step_key;
  // The active material when the interaction opened, for a cancel that
  // removes the material active since.
  std::optional<Uuid> active_material_id;
  friend bool operator==(const ToolInteraction&, const ToolInteraction&) = default;
};

}  // namespace rulka
