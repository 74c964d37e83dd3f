#pragma once
// The animation cursor in the document and the transform overrides staged
// under it; the cursor moves through edit/animation_cursor.hpp. Staged
// overrides are a temporary pose: not saved, not recorded in the history, and
// emptied whenever the clip or frame changes, the cursor goes, an animation
// edit is applied, or an edit is undone.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// The effective transform of an object: its staged override, else the
// cursor's preview pose, else its own transform; nothing for an unknown id.
std::optional<Transform> transform_override_for(const Document& document, const Uuid& object_id);

// A scratch document in the posed state: a copy of the model whose objects
// carry transform_override_for (only while a cursor is set), fresh history,
// no cursor or overrides, and a copy of the selection. The source is not
// changed.
Document posed_model_snapshot(const Document& document);

// Empties the staged overrides; nothing else.
void clear_transform_overrides(Document& document);

}  // namespace rulka
