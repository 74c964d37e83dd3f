#pragma once
// The view frame of a scene object (cameras, lights, scene nodes).
#include <optional>
#include <span>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace rulka {

struct ObjectWorldTransform {
  Vector3 position{};  // the pivot in the world
  Vector3 right{};     // unit, or zero in a degenerate case
  Vector3 up{};        // unit, or zero in a degenerate case
  Vector3 forward{};   // unit: local -Z in the world, or toward the aim target
  friend constexpr bool operator==(const ObjectWorldTransform&, const ObjectWorldTransform&) = default;
};

// Nothing when the object or an ancestor is missing (a parent cycle ends the
// chain, as for every placement), when the forward direction degenerates or
// is not finite, or when the local +Y direction cannot be placed. An aim
// target more than 1e-3 away replaces local -Z. Right is forward x (local +Y
// in the world), or forward x (Y, or X when |forward.y| >= 0.99) when those
// are nearly parallel; up = right x forward.
std::optional<ObjectWorldTransform> compute_object_world_transform(std::span<const SceneObject> objects,
                                                                   const Uuid& object_id);
// The same through a placer, for callers that ask it of many objects: linear
// over the list however deep the hierarchy. Chains longer than
// kExactChainLength are placed through world matrices (equal up to rounding).
std::optional<ObjectWorldTransform> compute_object_world_transform(ScenePlacer& placer, const SceneObject& object);

}  // namespace rulka
