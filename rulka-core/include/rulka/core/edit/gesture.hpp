#pragma once
// Undo follows gestures. A gesture is one action of the user that commits
// many times: a slider or field dragged or typed into, a colour picked, a
// name typed letter by letter, a transform gizmo dragged, a modal tool's
// interaction. Its commits make one undo step:
//
//   const GestureSerial g = begin_gesture(document);           // grabbed
//   commit_edit(document, edit, gesture_step_key(document, g)); // each change
//   end_gesture(document, g);                                   // let go
//
// or cancel_gesture(document, g) to take back everything it did (Escape
// during a gizmo drag).
//
// One gesture is open at a time. It ends when its caller ends it, when
// another begins, and with the merging sequence its steps make: any commit
// that is not one of its steps and records an entry, undo, redo, and
// everything that closes the undo step (close_undo_step). A step of a
// gesture that something ended meanwhile opens it again with a fresh undo
// step. Ending drops the gesture's step when undoing it would change
// nothing (typed into a field, then Escape: the value is back where it
// began), and then puts back the redo stack it found: such a gesture leaves
// no trace in the history.
#include <cstdint>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/history.hpp"

namespace rulka {

// Tells one gesture from the next; 0 is none.
using GestureSerial = std::uint64_t;

// Ends the open gesture and the merging sequence, then opens a gesture
// whose commits start a new undo step. Changes nothing else.
GestureSerial begin_gesture(Document& document);

// The key a step of `gesture` commits under (commit_edit, or a command that
// takes a key). When `gesture` is not the open one, because something ended
// it, it is opened again first. Gesture 0 gives the key none.
CoalescingKey gesture_step_key(Document& document, GestureSerial gesture);

// Ends `gesture`, keeping what it did, unless that changes nothing (see
// above). Nothing when `gesture` is not the open one.
void end_gesture(Document& document, GestureSerial gesture);

// Takes back what the open `gesture` did: its steps are undone newest first
// (the selection goes back to the one before its first step), staged
// transform overrides are dropped, and both stacks are put back as the
// gesture found them (entries changed since included); the revision rises by
// one when anything changed. False, changing nothing, when `gesture` is not
// the open one; false too when a step could not be undone, with the steps
// before it undone as undo would.
bool cancel_gesture(Document& document, GestureSerial gesture);

}  // namespace rulka
