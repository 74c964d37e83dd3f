#pragma once
// Moving the document's animation cursor, which ends the staged pose and,
// but for timeline edits on one clip, the merging of undo steps.
#include <optional>

#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Called by the timeline every frame. The same clip and frame only refresh
// the cursor (pose, interpolation, Auto Key): staged overrides and the
// stored coalescing key stay. Another clip or frame, a new cursor or none
// empty the overrides and close the undo step, except that moving to
// another frame of the same clip keeps a key of the animation kind, so
// timeline edits at successive frames still merge.
void set_animation_cursor(Document& document, std::optional<AnimationCursor> cursor);

}  // namespace rulka
