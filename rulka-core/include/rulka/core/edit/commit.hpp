#pragma once
// The history engine: committing edits with coalescing, undo and redo.
#include <expected>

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
// selection, history, stored key and revision are as before.
CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key);

// Clears the stored key, then commits with no key: its own undo step.
CommitResult commit_standalone_edit(Document& document, DocumentEdit edit);

// Discards staged transform overrides, finishes an open brush stroke, clears
// the stored key, then applies the top undo entry's inverse and restores its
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

}  // namespace rulka
