#pragma once
// A gizmo or tool operation applied to a whole object.
#include <expected>
#include <span>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/transform_operation.hpp"

namespace rulka {

// The new Transform of the object `object_id` whose transform at the start of
// the operation is `base` (the objects in `objects` hold their base
// transforms). Moves, translations, per-axis scales and Euler rotations move
// the object's world pivot and keep rotation and scale in their own terms;
// scaling along an axis and rotating about an axis act on the world matrix,
// decomposed back under the parent, with the Euler solution nearest the base
// rotation (turned by the angle for a world-axis rotation).
//
// The error is `object_id`: the object or an ancestor is missing, the
// parent cannot be inverted, or the result would not be finite.
std::expected<Transform, Uuid> apply_transform_operation(std::span<const SceneObject> objects, const Uuid& object_id,
                                                         const Transform& base, Vector3 pivot,
                                                         const TransformOperation& operation);

}  // namespace rulka
