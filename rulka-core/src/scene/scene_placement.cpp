/*
 * Moves object-local points and directions into world space and decides whether objects of one
 * list are placed and drawn. A placement carries either a ready matrix, which wins when present,
 * or a chain of objects from the object up to its last ancestor. ScenePlacer resolves parents to
 * list positions once, then place() and is_drawn() work from those. Its caches fill on first use
 * and are not refreshed, so the object list must stay alive and unchanged while the placer is in
 * use.
 */
#include "rulka/core/scene/scene_placement.hpp"

#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {

Vector3 placement_point_to_world(const ObjectPlacement& placement, Vector3 local_point) {
  if (placement.matrix) return transform_point(*placement.matrix, local_point);
  return chain_point_to_world(placement.chain, local_point);
}

// Keeps the matrix, or one prepared step per chain object, so that placing many points does not go
// back to the scene objects.
PointPlacer::PointPlacer(const ObjectPlacement& placement) : matrix_(placement.matrix) {
  if (matrix_) return;
  steps_.reserve(placement.chain.size());
  for (const SceneObject* object : placement.chain) steps_.emplace_back(object->transform, object->pivot);
}

Vector3 PointPlacer::operator()(Vector3 local_point) const {
  if (matrix_) return transform_point(*matrix_, local_point);
  Vector3 p = local_point;
  // Steps run from the object to its topmost ancestor: each result lies in the next object's
  // space, so the order cannot be changed.
  for (const ParentPlacement& step : steps_) p = step.point(p);
  return p;
}

Vector3 placement_direction_to_world(const ObjectPlacement& placement, Vector3 local_direction) {
  if (placement.matrix) return transform_direction(*placement.matrix, local_direction);
  return chain_direction_to_world(placement.chain, local_direction);
}

ScenePlacer::ScenePlacer(std::span<const SceneObject> objects, const ObjectIndex& index)
    : objects_(objects), index_(index) {}

// Compares addresses, not ids: a copy of a listed object gives kNone. The range test must precede
// the subtraction, which is defined only within one array.
std::uint32_t ScenePlacer::position_of(const SceneObject* object) const {
  if (objects_.empty() || object < objects_.data() || object >= objects_.data() + objects_.size()) return kNone;
  return static_cast<std::uint32_t>(object - objects_.data());
}

void ScenePlacer::index_parents() {
  if (!parent_.empty() || objects_.empty()) return;
  parent_.assign(objects_.size(), kNone);
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (!objects_[i].parent_id) continue;
    const auto found = index_.find(*objects_[i].parent_id);
    // A parent outside the list ends the walk like a missing one.
    parent_[i] = found == index_.end() ? kMissing : position_of(found->second);
    // kNone is reserved for objects without a parent id, so a parent found outside the list has to
    // be stored as kMissing.
    if (parent_[i] == kNone) parent_[i] = kMissing;
  }
}

std::optional<ObjectPlacement> ScenePlacer::place(const SceneObject& object) {
  const std::uint32_t at = position_of(&object);
  // Objects outside the list have no stored position, and in a list this long positions would run
  // into the marker values; both use the walk by id.
  if (at == kNone || objects_.size() >= kMissing) {
    auto chain = resolve_parent_chain_of(index_, object);
    if (!chain) return std::nullopt;
    return ObjectPlacement{std::move(*chain), std::nullopt};
  }
  index_parents();
  // The step-by-step walk through the parent positions, given up past
  // kExactChainLength objects; a parent id already on the chain ends it.
  ObjectPlacement placement;
  placement.chain.push_back(&object);
  std::uint32_t current = at;
  while (objects_[current].parent_id) {
    const Uuid& parent_id = *objects_[current].parent_id;
    bool seen = false;
    for (const SceneObject* member : placement.chain) seen = seen || member->id == parent_id;
    // With A and B as each other's parents, placing A gives the chain A, B. Testing this before
    // the length lets a cycle of exactly kExactChainLength objects keep its chain.
    if (seen) return placement;
    // The chain is full and has one more ancestor. The matrices of the whole list are computed
    // once and kept for later calls.
    if (placement.chain.size() == kExactChainLength) {
      if (!world_) world_ = world_matrices_of_objects(objects_);
      if (!(*world_)[at]) return std::nullopt;
      return ObjectPlacement{{&object}, (*world_)[at]};
    }
    current = parent_[current];
    if (current == kMissing) return std::nullopt;
    placement.chain.push_back(&objects_[current]);
  }
  return placement;
}

// Unlike place(), which gives nothing for a missing parent, this treats such an object as having
// no parent.
bool ScenePlacer::is_drawn(const SceneObject& object) {
  if (!object.is_visible) return false;
  if (!object.parent_id) return true;
  const std::uint32_t own = position_of(&object);
  std::uint32_t parent = kNone;
  if (own != kNone) {
    index_parents();
    parent = parent_[own];
    if (parent == kMissing) return true;
  } else {
    const auto found = index_.find(*object.parent_id);
    if (found == index_.end()) return true;
    parent = position_of(found->second);
  }
  // Only an object outside the list can get here with kNone, when its parent is outside too.
  if (parent == kNone) {
    // An index over another list: walk it.
    IdSet visited;
    const SceneObject* current = &object;
    while (current->parent_id) {
      // A repeated id means a cycle whose members so far were all visible, so the object counts as
      // drawn.
      if (!visited.insert(*current->parent_id).second) return true;
      const auto up = index_.find(*current->parent_id);
      if (up == index_.end()) return true;
      current = up->second;
      if (!current->is_visible) return false;
    }
    return true;
  }
  if (ancestry_shown_.empty()) {
    // A missing parent ends the walk as no parent does.
    index_parents();
    ancestry_shown_ = visible_through_parents(objects_, parent_);
  }
  return ancestry_shown_[parent] != 0;
}

}  // namespace rulka
