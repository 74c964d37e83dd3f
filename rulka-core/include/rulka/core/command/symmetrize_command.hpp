#pragma once
// Symmetrize: keep one half of each selected object's mesh and mirror it
// onto the other half.
#include <cstdint>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// The top-level selected objects, whatever the mode; `axis` 0 X, 1 Y, 2 Z.
// With `world_space` the plane passes through the origin of the space of
// each object's own transform (its parent's space) instead of the object's
// local origin; an object with a zero scale component is then left alone.
// The selection is put back exactly as it was, stale ids included.
[[nodiscard]] EditOutcome symmetrize_objects(Document& document, std::uint8_t axis, bool keep_positive,
                                             bool world_space);

}  // namespace rulka
