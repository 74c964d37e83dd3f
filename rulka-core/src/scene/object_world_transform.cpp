/*
 * Computes an object's world position with right, up and forward directions, letting an aim target
 * override where it faces. Both public overloads do the same work and share the frame
 * construction; one resolves parent chains from the object list, the other asks a placer for
 * placements. The aim target is looked up first and passed in as an optional point, and without
 * one the object's own orientation decides.
 */
#include "rulka/core/scene/object_world_transform.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

std::optional<Vector3> aim_target(std::span<const SceneObject> objects, const SceneObject& object) {
  if (!object.components || !object.components->aim) return std::nullopt;
  const Uuid& target_id = object.components->aim->target_id;
  for (const SceneObject& target : objects) {
    if (target.id == target_id) return world_position_of_object_point(objects, target_id, target.pivot);
  }
  return std::nullopt;
}

// The frame from the object's placement (`to_world` maps its local points)
// and its aim target's world position.
template <class ToWorld>
std::optional<ObjectWorldTransform> frame_of(const SceneObject& object, ToWorld&& to_world,
                                             const std::optional<Vector3>& target) {
  const Vector3 pivot = object.pivot;
  const Vector3 position = to_world(pivot);
  // Forward is the object's local negative Z, taken as a difference of mapped points so that
  // translation drops out.
  Vector3 forward = to_world(pivot + Vector3{0, 0, -1}) - position;
  if (target) {
    const Vector3 to_target = *target - position;
    // A target practically at the pivot gives no direction, so the object's own forward stays.
    if (fused_length_squared(to_target) > 1e-6f) forward = to_target;
  }
  // The length test alone would let NaN through, since comparing with NaN is false; the finite
  // check catches it.
  if (fused_length_squared(forward) < 1e-6f || !is_finite(forward)) return std::nullopt;
  forward = forward / fused_length(forward);
  const Vector3 up_hint = to_world(pivot + Vector3{0, 1, 0}) - position;
  Vector3 right = cross(forward, up_hint);
  // Forward parallel to the up hint gives no right vector, for example when aiming straight up.
  // Then forward is (0, 1, 0), h becomes (1, 0, 0) and right comes out as (0, 0, -1).
  if (fused_length_squared(right) < 1e-6f) {
    const Vector3 h = std::fabs(forward.y) < 0.99f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    right = cross(forward, h);
  }
  right = unit_or_zero(right);
  // Up is rebuilt from the other two, because the hint need not be perpendicular to forward.
  const Vector3 up = unit_or_zero(cross(right, forward));
  return ObjectWorldTransform{position, right, up, forward};
}

}  // namespace

std::optional<ObjectWorldTransform> compute_object_world_transform(std::span<const SceneObject> objects,
                                                                   const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  const SceneObject& object = *chain->front();
  return frame_of(
      object, [&](Vector3 p) { return chain_point_to_world(*chain, p); }, aim_target(objects, object));
}

std::optional<ObjectWorldTransform> compute_object_world_transform(ScenePlacer& placer, const SceneObject& object) {
  const auto placement = placer.place(object);
  if (!placement) return std::nullopt;
  std::optional<Vector3> target;
  if (object.components && object.components->aim) {
    const auto found = placer.index().find(object.components->aim->target_id);
    // An unknown target is not an error; the frame falls back to the object's own forward.
    if (found != placer.index().end()) {
      if (const auto target_placement = placer.place(*found->second)) {
        target = placement_point_to_world(*target_placement, found->second->pivot);
      }
    }
  }
  return frame_of(
      object, [&](Vector3 p) { return placement_point_to_world(*placement, p); }, target);
}

}  // namespace rulka
