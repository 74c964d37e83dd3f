#pragma once
// Parent/child consistency, objects by id, unique object names and the
// active element after a pick.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// Object id -> the first object in the list with that id. Every lookup of
// objects by id goes through this, so a list that repeats an id (a damaged
// file) reads alike everywhere.
using ObjectIndex = IdMap<const SceneObject*>;
ObjectIndex index_objects_by_id(std::span<const SceneObject> objects);

// Clears parents that are the object itself or missing, then rebuilds every
// `children_ids` from the parents, in list order.
void repair_object_hierarchy(std::vector<SceneObject>& objects);

// `base` when free, else "base 2", "base 3", ...; the result is added to
// `taken`.
std::string unique_name_in_set(std::unordered_set<std::string>& taken, const std::string& base);

enum class SelectionChange : std::uint8_t { replace = 0, add = 1, remove = 2 };

// The candidate (previous active on remove, else the picked id) when it is
// selected, else any selected id, else none.
std::optional<Uuid> active_or_first_selected_id(const std::optional<Uuid>& previous_active,
                                                const std::optional<Uuid>& picked, const IdSet& selected,
                                                SelectionChange change);

}  // namespace rulka
