/*
 * Applies one transform operation to an object and returns the new parent-local transform, or the
 * id of an object as the error. Moves, scales and Euler turns carry the object's world pivot to
 * its new place and change the scale or rotation components directly. Scaling or turning about a
 * free axis instead multiplies the world matrix and converts the product back to the parent's
 * space. The objects themselves are only read, and storing the result is left to the caller.
 */
#include "rulka/core/scene/object_transform_operation.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

using Op = TransformOperation;

// Any index other than 0 or 1 selects z, so callers check for at most 2 first.
float& component(Vector3& v, std::uint64_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float& component(EulerRotation& r, std::uint64_t axis) { return axis == 0 ? r.x : (axis == 1 ? r.y : r.z); }

bool finite(const Transform& t) {
  for (const float v : {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.scale.x,
                        t.scale.y, t.scale.z}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

const SceneObject* find_object(std::span<const SceneObject> objects, const Uuid& id) {
  const auto found = std::ranges::find(objects, id, &SceneObject::id);
  return found == objects.end() ? nullptr : &*found;
}

// Operations that move the world pivot and leave the axes to the Transform's
// own components.
std::expected<Transform, Uuid> move_pivot(std::span<const SceneObject> objects, const SceneObject& object,
                                          const Transform& base, Vector3 pivot, const TransformOperation& operation) {
  const Uuid& id = object.id;
  // The starting point comes from the object as it stands in the list, while base supplies the
  // rotation and scale to build on.
  const auto world_pivot = world_position_of_object_point(objects, id, object.pivot);
  if (!world_pivot) return std::unexpected(id);
  Vector3 moved;
  if (const auto* move = std::get_if<Op::MoveAlong>(&operation.kind)) {
    moved = *world_pivot + move->direction * move->distance;
    // Snapping rounds the final world coordinate, not the distance moved, and leaves the other two
    // coordinates alone. With step 0.5, 1.3 becomes round(2.6) * 0.5 = 1.5.
    if (move->snap_axis && *move->snap_axis <= 2) {
      // The lower bound keeps a zero or negative step from reaching the division.
      const float step = std::max(move->snap_step, 1e-6f);
      float& value = component(moved, *move->snap_axis);
      value = std::round(value / step) * step;
    }
  } else {
    moved = transform_point_by_operation(*world_pivot, pivot, operation);
  }
  Vector3 local = moved;
  // Positions are stored relative to the parent, so the moved point has to go back into its space;
  // for a root object world and local agree.
  if (object.parent_id) {
    const auto in_parent = object_local_position_of_world_point(objects, *object.parent_id, moved);
    if (!in_parent) return std::unexpected(id);
    local = *in_parent;
  }
  Transform result = base;
  // The object's pivot is the point that has to land on the target, so its own offset is taken
  // off: a target x of 5 with a pivot x of 2 stores 3.
  result.position = local - object.pivot;
  if (const auto* scale = std::get_if<Op::Scale>(&operation.kind)) {
    result.scale = component_product(result.scale, scale->factors);
  } else if (const auto* rotate = std::get_if<Op::RotateEuler>(&operation.kind)) {
    result.rotation = {result.rotation.x + rotate->angles.x, result.rotation.y + rotate->angles.y,
                       result.rotation.z + rotate->angles.z};
  }
  // Overflow or NaN from extreme input is turned into an error here, before it can reach the
  // caller.
  if (!finite(result)) return std::unexpected(id);
  return result;
}

// Operations that act on the world matrix after the object's own placement.
std::expected<Transform, Uuid> act_on_matrix(std::span<const SceneObject> objects, const SceneObject& object,
                                             const Transform& base, Vector3 pivot,
                                             const TransformOperation& operation) {
  const Uuid& id = object.id;
  const auto world = object_world_matrix(objects, id);
  if (!world) return std::unexpected(id);
  EulerRotation reference = base.rotation;
  Affine3 applied;
  if (const auto* scale = std::get_if<Op::ScaleAlongAxis>(&operation.kind)) {
    applied = scale_along_axis_matrix(scale->axis, scale->factor, pivot);
  } else {
    // The caller sends only two kinds here, so what is not an axis scale must be this one;
    // std::get would throw otherwise.
    const auto& rotate = std::get<Op::RotateAboutAxis>(operation.kind);
    applied = rotation_from_axis_angle(rotate.axis, rotate.angle, pivot);
    // The reference angles follow the turn, so the conversion back to Euler angles is given values
    // that include it. An index above 2 names no component and leaves them as they were.
    if (rotate.axis_index <= 2) component(reference, rotate.axis_index) += rotate.angle;
  }
  // Multiplying on the left makes the operation act in world space, on top of the existing
  // placement.
  const auto result = world_transform_to_parent_local(objects, object, applied * *world, reference);
  if (!result) return std::unexpected(id);
  return *result;
}

}  // namespace

std::expected<Transform, Uuid> apply_transform_operation(std::span<const SceneObject> objects, const Uuid& object_id,
                                                         const Transform& base, Vector3 pivot,
                                                         const TransformOperation& operation) {
  const SceneObject* object = find_object(objects, object_id);
  if (object == nullptr) return std::unexpected(object_id);
  const bool on_matrix = std::holds_alternative<Op::ScaleAlongAxis>(operation.kind) ||
                         std::holds_alternative<Op::RotateAboutAxis>(operation.kind);
  return on_matrix ? act_on_matrix(objects, *object, base, pivot, operation)
                   : move_pivot(objects, *object, base, pivot, operation);
}

}  // namespace rulka
