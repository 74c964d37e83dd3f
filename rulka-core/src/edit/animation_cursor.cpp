/*
 * Moves or clears the document's animation cursor, dropping staged transform overrides unless clip
 * and frame stay the same.
 */
#include "rulka/core/edit/animation_cursor.hpp"

#include <utility>

#include "rulka/core/edit/commit.hpp"

namespace rulka {

void set_animation_cursor(Document& document, std::optional<AnimationCursor> cursor) {
  const std::optional<AnimationCursor>& current = document.animation_cursor;
  if (!cursor) {
    if (!current) return;
    close_undo_step(document);
    document.transform_overrides.clear();
    document.animation_cursor.reset();
    return;
  }
  if (current && current->clip_id == cursor->clip_id && current->frame == cursor->frame) {
    document.animation_cursor = std::move(cursor);
    return;
  }
  const bool same_clip = current && current->clip_id == cursor->clip_id;
  // Scrubbing within one clip keeps an open animation step going; a change of clip, or another
  // kind of step, ends it first.
  if (!(same_clip && animation_step_open(document))) close_undo_step(document);
  document.transform_overrides.clear();
  document.animation_cursor = std::move(cursor);
}

}  // namespace rulka
