#pragma once
// Placing every object of a list in one pass (the renderer's snapshot, an
// export): linear in the objects however deep the hierarchy.
//
// Chains of at most kExactChainLength objects are walked step by step, as
// chain_point_to_world does, so shallow scenes place exactly as before;
// longer chains go through the world matrices of all objects, computed once
// (world_matrices_of_objects), which agree with the step-by-step walk up to
// rounding. Visibility through the ancestors is worked out once for all
// objects as well.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/scene/parent_chain.hpp"

namespace rulka {

inline constexpr std::size_t kExactChainLength = 16;

struct ObjectPlacement {
  ParentChain chain;              // [object, parent, ...] when `matrix` is empty
  std::optional<Affine3> matrix;  // the world matrix of a longer chain
};

Vector3 placement_point_to_world(const ObjectPlacement& placement, Vector3 local_point);

// placement_point_to_world of many points of one placement, each the same:
// the chain's rotations are read once rather than per point.
class PointPlacer {
 public:
  explicit PointPlacer(const ObjectPlacement& placement);
  Vector3 operator()(Vector3 local_point) const;

 private:
  std::optional<Affine3> matrix_;
  std::vector<ParentPlacement> steps_;  // the object's first
};
Vector3 placement_direction_to_world(const ObjectPlacement& placement, Vector3 local_direction);

class ScenePlacer {
 public:
  // `index` is index_objects_by_id(objects); both must outlive the placer.
  ScenePlacer(std::span<const SceneObject> objects, const ObjectIndex& index);

  // Nothing when an ancestor is missing (as resolve_parent_chain_of). An
  // object outside the list is placed by its own chain walk.
  std::optional<ObjectPlacement> place(const SceneObject& object);

  // The object and every ancestor are visible; the walk up ends at a
  // missing parent or where a cycle closes.
  bool is_drawn(const SceneObject& object);

  const ObjectIndex& index() const { return index_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;     // no parent
  static constexpr std::uint32_t kMissing = 0xFFFFFFFEu;  // a parent id no object has
  std::uint32_t position_of(const SceneObject* object) const;
  void index_parents();
  std::span<const SceneObject> objects_;
  const ObjectIndex& index_;
  std::vector<std::uint32_t> parent_;         // first object of the parent id, kNone, kMissing
  std::vector<std::uint8_t> ancestry_shown_;  // walk from the object: all visible
  std::optional<std::vector<std::optional<Affine3>>> world_;
};

}  // namespace rulka
