#pragma once
// The transform panel's typed Position, Rotation and Scale, and the origin
// buttons Center, Base and Reset.
#include <cstdint>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/gesture.hpp"

namespace rulka {

// The primary selected object (the active one when selected, else any
// selected) takes `transform`. Successive changes to the same object merge
// into one undo step. Nothing selected: success, unchanged. Under an
// animation cursor the transform is staged instead.
[[nodiscard]] EditOutcome set_object_transform(Document& document, const Transform& transform);
// The same as a step of `gesture` (edit/gesture.hpp): a field dragged or
// typed into is one undo step, and none when it ends where it began.
[[nodiscard]] EditOutcome set_object_transform(Document& document, const Transform& transform, GestureSerial gesture);

// Whether the origin buttons have something to act on: the top-level
// selected objects in object and scene mode, the selected objects in the
// component modes; never in paint and camera mode.
bool selection_has_origin_targets(const Document& document);

enum class OriginPlacement : std::uint8_t { center = 0, base = 1 };

// Object and scene mode: each target's origin moves to the centre of its
// mesh bounds (`base`: the centre of their bottom, Y up), the object staying
// where it is. One undo step; the selection stays.
[[nodiscard]] EditOutcome move_origin_to_mesh_bounds(Document& document, OriginPlacement placement);

// Bakes each target's rotation, scale and pivot into its mesh and moves the
// origin to the centroid of the selected components (object and scene mode:
// to the parent's origin). The geometry stays where it was. One undo step.
[[nodiscard]] EditOutcome reset_origin(Document& document);

}  // namespace rulka
