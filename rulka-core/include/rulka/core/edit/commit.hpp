#pragma once
// The history engine: committing edits with coalescing, undo and redo. The
// undo and redo stacks and the stored coalescing key change only here and in
// the gestures (gesture.hpp); everyone else reads them through the queries
// at the end.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/history.hpp"

namespace rulka {

struct Committed {
  // False when the edit would change nothing: nothing was applied or
  // recorded. True when it was applied and recorded, or staged as transform
  // overrides under the animation cursor.
  bool changed = false;
};
using CommitResult = std::expected<Committed, EditError>;

// Finishes an open brush stroke, resolves the edit against the animation
// cursor, prepares the forward edit, builds its inverse and, unless the two
// are equal, applies it, runs the selection follow-up and records a history
// entry: merged into the top entry when `key` merges with the stored key
// (coalescing_keys_merge), else pushed. Every recorded change can be undone:
// a merging commit on an empty undo stack pushes a new entry. Then stores the
// key, clears the redo stack and raises the revision. On failure the model,
// selection, history, stored key and revision are as before. A commit that
// records an entry under any key but the open gesture's step key ends that
// gesture first.
//
// An edit that would make the document pass one of its limits
// (document_limits.hpp) fails with the limit in its EditError, before
// anything is applied. Running out of memory at any step throws
// std::bad_alloc and leaves everything as it was, the pending stroke's own
// entry aside.
CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key);

// Objects equal to some that an edit creates, by id, made beforehand (on a
// long edit's helper thread): the commit moves them into the document
// instead of copying the edit's own, which the history keeps for redo.
using MadeObjects = IdMap<SceneObject>;

// commit_edit, with the document taking its new objects from `made` where it
// holds them. Each must equal the edit's object of its id, or the document
// and its history disagree.
CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key, MadeObjects made);

// Closes the undo step, then commits with no key: its own undo step.
CommitResult commit_standalone_edit(Document& document, DocumentEdit edit);

// Ends the merging sequence: the next commit opens an undo step of its own,
// and an open gesture ends (gesture.hpp). Commands that commit without
// coalescing call it before their commit, so that even a failing or empty
// commit ends the sequence; so do those that change the selection or the
// tool without committing.
void close_undo_step(Document& document);

// Ends the timeline's merging sequence only: after a timeline edit, the next
// one opens a new undo step. Any other sequence is left as it is.
void close_animation_step(Document& document);

// Discards staged transform overrides, finishes an open brush stroke, closes
// the undo step, then applies the top undo entry's inverse and restores its
// selection from before (sanitised). False on an empty stack, or when the
// inverse fails to apply (the entry then stays).
bool undo(Document& document);

// Like undo, for the top redo entry's forward edit and selection after; an
// open brush stroke is left open.
bool redo(Document& document);

// Installs a command's selection and tool. The top undo entry takes it as its
// selection after, so a redo of that entry restores it. The revision, stored
// key and redo stack are not touched.
void set_selection(Document& document, SelectionState selection, CommandId tool);

// A serial naming the model's contents, when the history knows them: two
// equal answers for one document mean the same model, whatever happened in
// between (a save and an undo back to it, an edit and its undo). Every
// commit makes a new serial; undo and redo return to their entry's; any
// change made outside the history (a brush sample, the symmetry switch, a
// cancelled gesture) leaves the contents unknown until the next commit.
std::optional<std::uint64_t> known_model_state(const Document& document);

// How many steps undo could take back and redo bring back (menus and buttons
// enable themselves with these).
std::size_t undo_depth(const Document& document);
std::size_t redo_depth(const Document& document);

// Whether the last commit was a timeline edit whose undo step is still open
// to the next one.
bool animation_step_open(const Document& document);

}  // namespace rulka
