#include "rulka/core/edit/gesture.hpp"

#include <utility>

#include "edit/edit_internal.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace {

constexpr CoalescingKey kStepKey{CoalescingKey::Kind::gesture_step, Uuid{}};

// Whether undoing the entry would change neither the model nor the
// selection. A side kept in the document is compared with the document.
bool changes_nothing(const Document& document, const HistoryEntry& entry, bool check_document_values) {
  if (entry.selection_before != entry.selection_after) return false;
  if (!entry.applied_side_in_document) return entry.forward == entry.inverse;
  return check_document_values && edit_detail::document_holds(document, entry.inverse);
}

void start_gesture(Document& document, GestureSerial serial) {
  document.open_gesture = OpenGesture{serial, document.undo_stack, document.redo_stack};
}

bool is_open(const Document& document, GestureSerial gesture) {
  return gesture != 0 && document.open_gesture && document.open_gesture->serial == gesture;
}

// Takes the open gesture out of the document, closing its tool interaction.
OpenGesture take_open_gesture(Document& document) {
  OpenGesture gesture = std::move(*document.open_gesture);
  document.open_gesture.reset();
  if (document.tool_interaction && document.tool_interaction->gesture == gesture.serial) {
    document.tool_interaction.reset();
  }
  return gesture;
}

}  // namespace

namespace edit_detail {

void close_open_gesture(Document& document, bool check_document_values) {
  document.last_coalescing_key = CoalescingKey::none();
  if (!document.open_gesture) return;
  OpenGesture gesture = take_open_gesture(document);
  const std::size_t depth = gesture.undo_found.size();
  if (document.undo_stack.size() > depth &&
      changes_nothing(document, document.undo_stack.back(), check_document_values)) {
    // The model is as before the step again.
    const HistoryEntry& dropped = document.undo_stack.back();
    if (known_model_state(document) == dropped.state_after) note_model_state(document, dropped.state_before);
    document.undo_stack.pop_back();
  }
  // Every change the gesture made is gone again: so is the trace it left.
  if (document.undo_stack.size() == depth) document.redo_stack = std::move(gesture.redo_found);
}

}  // namespace edit_detail

GestureSerial begin_gesture(Document& document) {
  close_undo_step(document);
  start_gesture(document, ++document.gestures_begun);
  return document.gestures_begun;
}

CoalescingKey gesture_step_key(Document& document, GestureSerial gesture) {
  if (gesture == 0) return CoalescingKey::none();
  if (!is_open(document, gesture)) {
    close_undo_step(document);
    start_gesture(document, gesture);
  }
  return kStepKey;
}

void end_gesture(Document& document, GestureSerial gesture) {
  if (is_open(document, gesture)) edit_detail::close_open_gesture(document, true);
}

bool cancel_gesture(Document& document, GestureSerial gesture) {
  if (!is_open(document, gesture)) return false;
  OpenGesture found = take_open_gesture(document);
  document.last_coalescing_key = CoalescingKey::none();
  bool changed = !document.transform_overrides.empty();
  document.transform_overrides.clear();
  // The entries above the depth it found are the gesture's own steps.
  while (document.undo_stack.size() > found.undo_found.size()) {
    if (!edit_detail::take_back_top_entry(document)) {
      if (changed) ++document.revision;
      return false;
    }
    changed = true;
  }
  changed = changed || !(document.undo_stack == found.undo_found) || !(document.redo_stack == found.redo_found);
  document.undo_stack = std::move(found.undo_found);
  document.redo_stack = std::move(found.redo_found);
  if (changed) ++document.revision;
  return true;
}

}  // namespace rulka
