/*
 * Keeps the links between objects consistent, hands out names not yet taken and picks the active
 * id after a selection change. Parent ids are the source of truth here: the child lists are
 * rebuilt from them.
 */
#include "rulka/core/document/hierarchy.hpp"

#include "document/unique_name.hpp"

namespace rulka {

ObjectIndex index_objects_by_id(std::span<const SceneObject> objects) {
  ObjectIndex index;
  index.reserve(objects.size());
  // The first of several objects with one id wins. The pointers hold only while the list is
  // neither resized nor moved.
  for (const SceneObject& object : objects) index.try_emplace(object.id, &object);
  return index;
}

void repair_object_hierarchy(std::vector<SceneObject>& objects) {
  IdSet ids;
  ids.reserve(objects.size());
  for (const SceneObject& object : objects) ids.insert(object.id);
  for (SceneObject& object : objects) {
    // A parent that is the object itself or is not in the list is dropped, which also lets the
    // `at` below find each remaining parent.
    if (object.parent_id && (*object.parent_id == object.id || !ids.contains(*object.parent_id))) {
      object.parent_id.reset();
    }
    object.children_ids.clear();
  }
  const ObjectIndex index = index_objects_by_id(objects);
  for (const SceneObject& object : objects) {
    // The pointer's offset from the list's start gives a writable position. Children end up in
    // list order.
    if (object.parent_id) objects[index.at(*object.parent_id) - objects.data()].children_ids.push_back(object.id);
  }
}

namespace detail {

std::string unique_name_from(std::unordered_set<std::string>& taken, const std::string& base,
                             std::uint64_t first_counter) {
  // A 64-bit counter: the taken set is finite, so some candidate is free and
  // the loop ends even after every 32-bit suffix is in use.
  for (std::uint64_t n = first_counter;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (taken.insert(candidate).second) return candidate;
  }
}

}  // namespace detail

std::string unique_name_in_set(std::unordered_set<std::string>& taken, const std::string& base) {
  if (taken.insert(base).second) return base;
  // With "Cube" taken, the next is "Cube 2".
  return detail::unique_name_from(taken, base, 2);
}

std::optional<Uuid> active_or_first_selected_id(const std::optional<Uuid>& previous_active,
                                                const std::optional<Uuid>& picked, const IdSet& selected,
                                                SelectionChange change) {
  // Removing keeps the old active id while it is still selected.
  const std::optional<Uuid>& candidate = change == SelectionChange::remove ? previous_active : picked;
  if (candidate && selected.contains(*candidate)) return candidate;
  if (selected.empty()) return std::nullopt;
  return *selected.begin();
}

}  // namespace rulka
