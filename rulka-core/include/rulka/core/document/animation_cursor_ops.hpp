#pragma once
// The animation cursor in the document and the transform overrides staged
// under it. Staged overrides are a temporary pose: not saved, not recorded in
// the history, and emptied whenever the clip or frame changes, the cursor
// goes, an animation edit is applied, or an edit is undone.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// Called by the timeline every frame. The same clip and frame only refresh
// the cursor (pose, interpolation, Auto Key): staged overrides and the
// stored coalescing key stay. Another clip or frame, a new cursor or none
// empty the overrides and clear the coalescing key, except that moving to
// another frame of the same clip keeps a key of the animation kind, so
// timeline edits at successive frames still merge.
void set_animation_cursor(Document& document, std::optional<AnimationCursor> cursor);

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
