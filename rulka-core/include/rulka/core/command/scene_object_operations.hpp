#pragma once
// The outliner's and node inspector's operations on whole scene objects.
// Each commits one standalone history step (never merged with the step
// before) or nothing when it would change nothing, and returns the commit's
// result: success with `changed`, or the id of an object that is missing.
// None of them sets the selection itself.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/object_names.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

// Deletes the object and all its descendants (children lists that loop are
// walked once), together with their animation tracks.
[[nodiscard]] CommitResult delete_outliner_objects(Document& document, const Uuid& object_id);

// Renames the object to `name` without surrounding Unicode white space. A
// name that is empty after trimming changes nothing, whatever the id.
[[nodiscard]] CommitResult rename_object(Document& document, const Uuid& object_id, std::string_view name);

// Makes `parent` the object's parent (none: a top-level object), keeping its
// world placement; it becomes the last child of the new parent. Parenting to
// itself or a descendant is refused without an error, as is a placement that
// cannot be expressed under the new parent; a missing parent or ancestor
// fails with its id.
[[nodiscard]] CommitResult set_object_parent(Document& document, const Uuid& object_id,
                                             const std::optional<Uuid>& parent);

// set_object_parent for each object in turn, as one history step. An object
// that the rule refuses keeps its parent; a missing object or ancestor fails
// with its id and commits nothing.
[[nodiscard]] CommitResult set_objects_parent(Document& document, std::span<const Uuid> object_ids,
                                              const std::optional<Uuid>& parent);

// Gathers the objects under a new empty with the id `group_id`, named
// `name` (or "name 2", ... when taken), each keeping its world placement;
// one history step. An object whose ancestor is listed too moves with it.
// The group stands at the centre of the gathered objects' pivots, on the
// first one's layer, under their parent when they share one. Nothing is
// changed when no listed object exists to gather; a missing object fails
// with its id, as does a `group_id` already in use.
[[nodiscard]] CommitResult group_objects(Document& document, std::span<const Uuid> object_ids, const Uuid& group_id,
                                         const std::string& name);

// Removes each listed empty (no mesh, camera or light) and hands its
// children to its parent, keeping their world placement; one history step.
// Listed objects that are not empties are left alone, as is an empty whose
// children cannot all be placed under its parent. A missing object fails
// with its id.
[[nodiscard]] CommitResult ungroup_objects(Document& document, std::span<const Uuid> object_ids);

// Whether ungroup_objects would remove the object.
bool is_empty_object(const SceneObject& object);

}  // namespace rulka
