#pragma once
// Transform edits made while the timeline shows a clip: staged as overrides
// (Auto Key off) or written as keys into the clip (Auto Key on).
#include <variant>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

struct EditResolution {
  // The edit the history goes on with: the incoming one, or the SetAnimation
  // edit that keys it.
  struct Commit {
    DocumentEdit edit;
  };
  // Absorbed into the staged overrides; the revision has been raised.
  struct Staged {};
  // A transform entry names no object; nothing changed.
  struct MissingObject {
    Uuid object_id;
  };
  std::variant<Commit, Staged, MissingObject> value;
};

// Without an animation cursor, and for every edit other than
// SetObjectTransform and SetObjectTransforms, the edit is committed as it is.
// Under a cursor a transform edit is staged (Auto Key off) or turned into a
// SetAnimation edit keying every entry at the cursor frame (Auto Key on; the
// keys of the primary selected object become the pending key selection).
// Every entry's object is checked first. A cursor whose clip is missing lets
// the edit through unchanged.
EditResolution resolve_edit(Document& document, DocumentEdit edit);

}  // namespace rulka
