#pragma once
// The record a paint or UV brush stroke opens with.
#include "rulka/core/document/history.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// No saved object states and no brush state yet; the selection as the
// stroke starts, for the history entry the stroke becomes.
PendingUvStroke new_paint_stroke_state(const SelectionState& selection);

}  // namespace rulka
