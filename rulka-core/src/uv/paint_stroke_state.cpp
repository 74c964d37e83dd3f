/*
 * Starts a stroke's pending state, capturing the selection before painted samples overwrite it.
 */
#include "rulka/core/uv/paint_stroke_state.hpp"

namespace rulka {

PendingUvStroke new_paint_stroke_state(const SelectionState& selection) {
  PendingUvStroke stroke;
  stroke.selection_at_start = clone_selection(selection);
  return stroke;
}

}  // namespace rulka
