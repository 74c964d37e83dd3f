#pragma once
// The subdivision preview level of the selected objects, freezing that
// preview into the cage, and edge creases. Every commit is an undo step of
// its own; a command that finds nothing to change touches nothing (not the
// stored coalescing key, not the active tool) and reports no change.
#include <cstdint>
#include <optional>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// `level` (at most 3) on every selected object with faces whose level
// differs. Nothing in camera mode. A change closes the active tool.
[[nodiscard]] EditOutcome set_subdivision_level(Document& document, std::uint8_t level);

// The next level after the highest selected one: 0 after 3, 1 with no
// selected object.
[[nodiscard]] EditOutcome cycle_subdivision_level(Document& document);

// None with an empty object set; else the highest level of the selected
// objects (0 when none of the ids names an object).
std::optional<std::uint8_t> highest_subdivision_level(const Document& document);

// Object or scene mode, and some selected object previews subdivision.
bool can_freeze_subdivision(const Document& document);

// Not in camera mode; some selected object has a face.
bool any_selected_object_has_faces(const Document& document);

// Replaces every selected previewing object's cage by its evaluated mesh
// (hidden faces dropped), with no hidden faces and level 0, in one step;
// the selected objects stay selected in object mode.
[[nodiscard]] EditOutcome freeze_subdivision(Document& document);

// Edge mode: `crease` (non-finite as 0, clamped to [0, 1]) on every selected
// edge that differs from it by more than 1e-6.
[[nodiscard]] EditOutcome set_selected_edge_crease(Document& document, float crease);

// Edge mode: the mean crease of the selected edges (objects in document
// order, edges in mesh order); none without edges or beyond 65535 of them.
std::optional<float> average_selected_edge_crease(const Document& document);

}  // namespace rulka
