#pragma once
// Closing an open paint or UV brush stroke into one history entry.
#include <map>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/history.hpp"

namespace rulka {

// Takes the open stroke out of the document, if any, and records a
// SetObjectUv entry from each touched object's state before the stroke to
// its current state, with the stroke's starting selection as the selection
// before. A stroke that changed nothing records nothing. Objects that no
// longer exist are left out of both edits, so the entry can always be undone.
// Recording closes the undo step (ending an open gesture) and clears the redo
// stack; the revision is not raised (every sample raised it).
void finish_pending_uv_stroke(Document& document);

}  // namespace rulka
