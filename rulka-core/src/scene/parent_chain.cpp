/*
 * Collects an object and its ancestors, nearest first, so the front of the chain is the object
 * itself. One walk follows the parent ids, and the callers supply only the lookup: a scan of the
 * list, an index, or a switch from one to the other. A parent id that matches nothing is an error
 * carrying that id, whereas a loop just ends the chain. The chain holds pointers to the objects,
 * so it must not outlive them.
 */
#include "rulka/core/scene/parent_chain.hpp"

namespace rulka {
namespace {

const SceneObject* find_in(std::span<const SceneObject> objects, const Uuid& id) {
  for (const SceneObject& object : objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

template <class Find>
std::expected<ParentChain, MissingObject> walk_parents(const SceneObject& start, Find&& find) {
  ParentChain chain{&start};
  // Chains are short; a linear scan beats hashing until one is not.
  std::vector<Uuid> visited{start.id};
  IdSet visited_set;
  const auto seen = [&](const Uuid& id) {
    // A non-empty set means the ids have moved there, and the vector is no longer kept up to date.
    if (!visited_set.empty()) return visited_set.contains(id);
    for (const Uuid& v : visited) {
      if (v == id) return true;
    }
    return false;
  };
  const auto mark = [&](const Uuid& id) {
    if (visited_set.empty() && visited.size() < 16) {
      visited.push_back(id);
      return;
    }
    // The seventeenth id triggers the move, which copies the first sixteen so that none is
    // forgotten.
    if (visited_set.empty()) visited_set.insert(visited.begin(), visited.end());
    visited_set.insert(id);
  };
  const SceneObject* current = &start;
  while (current->parent_id) {
    const Uuid parent_id = *current->parent_id;
    // For a loop A, B, A the chain ends as A, B with each object present once.
    if (seen(parent_id)) break;
    mark(parent_id);
    const SceneObject* parent = find(parent_id);
    if (parent == nullptr) return std::unexpected(MissingObject{parent_id});
    chain.push_back(parent);
    current = parent;
  }
  return chain;
}

}  // namespace

std::expected<ParentChain, MissingObject> resolve_parent_chain(std::span<const SceneObject> objects,
                                                               const Uuid& object_id) {
  const SceneObject* object = find_in(objects, object_id);
  if (object == nullptr) return std::unexpected(MissingObject{object_id});
  return resolve_parent_chain_of(objects, *object);
}

std::expected<ParentChain, MissingObject> resolve_parent_chain_of(std::span<const SceneObject> objects,
                                                                  const SceneObject& object) {
  // Scanning per ancestor is cheapest for the usual shallow chain; a deep
  // chain in a long list switches to an index so the walk stays linear.
  std::size_t scans = 0;
  ObjectIndex index;
  return walk_parents(object, [&](const Uuid& id) -> const SceneObject* {
    // With twelve ancestors the first eight are found by scanning; the ninth lookup builds the
    // index, and the rest reuse it.
    if (++scans <= 8) return find_in(objects, id);
    if (index.empty()) index = index_objects_by_id(objects);
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
  });
}

std::expected<ParentChain, MissingObject> resolve_parent_chain_of(const ObjectIndex& index, const SceneObject& object) {
  return walk_parents(object, [&](const Uuid& id) -> const SceneObject* {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
  });
}

}  // namespace rulka
