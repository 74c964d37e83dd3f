#include "rulka/core/scene/scene_placement.hpp"

#include "rulka/core/scene/world_placement.hpp"

namespace rulka {

Vector3 placement_point_to_world(const ObjectPlacement& placement, Vector3 local_point) {
  if (placement.matrix) return transform_point(*placement.matrix, local_point);
  return chain_point_to_world(placement.chain, local_point);
}

Vector3 placement_direction_to_world(const ObjectPlacement& placement, Vector3 local_direction) {
  if (placement.matrix) return transform_direction(*placement.matrix, local_direction);
  return chain_direction_to_world(placement.chain, local_direction);
}

ScenePlacer::ScenePlacer(std::span<const SceneObject> objects, const ObjectIndex& index)
    : objects_(objects), index_(index) {}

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
    if (parent_[i] == kNone) parent_[i] = kMissing;
  }
}

std::optional<ObjectPlacement> ScenePlacer::place(const SceneObject& object) {
  const std::uint32_t at = position_of(&object);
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
    if (seen) return placement;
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
  if (parent == kNone) {
    // An index over another list: walk it.
    IdSet visited;
    const SceneObject* current = &object;
    while (current->parent_id) {
      if (!visited.insert(*current->parent_id).second) return true;
      const auto up = index_.find(*current->parent_id);
      if (up == index_.end()) return true;
      current = up->second;
      if (!current->is_visible) return false;
    }
    return true;
  }
  if (ancestry_shown_.empty()) {
    // shown[j]: every object on the walk up from j (first objects of their
    // ids, ending where an id repeats or a parent is missing) is visible.
    // Off a cycle that is j's own flag and its parent's answer; on a cycle
    // it is whether the whole cycle is visible. One pass, no recursion.
    index_parents();
    const std::size_t n = objects_.size();
    enum : std::uint8_t { kOpen, kOnPath, kDone };
    std::vector<std::uint8_t> state(n, kOpen);
    ancestry_shown_.assign(n, 0);
    std::vector<std::uint32_t> path;
    for (std::size_t start = 0; start < n; ++start) {
      if (state[start] != kOpen) continue;
      path.clear();
      std::uint32_t at = static_cast<std::uint32_t>(start);
      bool above = true;  // the answer for the object above the path's top
      std::size_t cycle_from = 0;
      bool cycle = false;
      while (true) {
        state[at] = kOnPath;
        path.push_back(at);
        const std::uint32_t up = parent_[at];
        if (up == kNone || up == kMissing) break;
        if (state[up] == kDone) {
          above = ancestry_shown_[up] != 0;
          break;
        }
        if (state[up] == kOnPath) {
          cycle = true;
          for (cycle_from = path.size(); path[cycle_from - 1] != up;) --cycle_from;
          --cycle_from;
          break;
        }
        at = up;
      }
      std::size_t end = path.size();
      if (cycle) {
        bool all = true;
        for (std::size_t k = cycle_from; k < path.size(); ++k) all = all && objects_[path[k]].is_visible;
        for (std::size_t k = cycle_from; k < path.size(); ++k) {
          ancestry_shown_[path[k]] = all;
          state[path[k]] = kDone;
        }
        above = all;
        end = cycle_from;
      }
      for (std::size_t k = end; k-- > 0;) {
        above = above && objects_[path[k]].is_visible;
        ancestry_shown_[path[k]] = above;
        state[path[k]] = kDone;
      }
    }
  }
  return ancestry_shown_[parent] != 0;
}

}  // namespace rulka
