#pragma once
// Commands on whole selected objects (and Delete on selected faces). Each
// clears the stored coalescing key and commits one undo step, or changes
// nothing.
#include <cstdint>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Face mode: the selected faces leave their objects, which stay selected.
// Object mode: the selected objects that exist, with all their descendants,
// are deleted; the first remaining object becomes selected. Other modes do
// nothing.
[[nodiscard]] EditOutcome delete_selection(Document& document);

// Object or scene mode, two or more selected objects: one object (the active
// one when it is among them, else the first) takes every source's mesh with
// its own placement baked in, the identity transform and a zero pivot.
// Vertex and face ids that collide with an earlier source's get fresh ids;
// edge creases are kept. Children of the sources that are not joined move
// under the joined object and keep their place in the world.
[[nodiscard]] EditOutcome join_objects(Document& document);

// Object mode: each top-level selected object's mesh gets its mirror image
// across `axis` (0 X, 1 Y, 2 Z) through its local origin, or with
// `world_space` through the origin of its parent's space; the seam is
// welded. With `world_space`, an object with a zero scale component is left
// alone.
[[nodiscard]] EditOutcome mirror_objects(Document& document, std::uint8_t axis, bool world_space);

// Object or scene mode: each top-level selected object turns a quarter turn
// about `axis`; the selection stays.
[[nodiscard]] EditOutcome rotate_objects_90(Document& document, std::uint8_t axis);

}  // namespace rulka
