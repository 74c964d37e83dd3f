#pragma once
// Copies and removals of document objects that the edit history builds its
// inverses and batches from. Objects are found by scanning the list from the
// front; the first object with an id is the one meant. The captures of
// per-object values (meshes, placements, hidden faces, UV state, deleted
// objects) are the snapshots of rulka/core/edit/snapshots.hpp, and the
// whole-scene copy is clone_scene_content (rulka/core/document/scene_content.hpp).
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// Walks a list of object ids, one per step.
struct ObjectIdCursor {
  std::span<const Uuid> ids;
  std::size_t next = 0;
};

// For the cursor's next id: a copy of the first object with that id and its
// position in the list. Nothing once every id is taken; the id as the error
// when no object has it (the walk should stop there).
std::optional<std::expected<ObjectInsertion, EditError>> next_object_copy(ObjectIdCursor& cursor,
                                                                          std::span<const SceneObject> objects);

// Walks an object list, in list order.
struct ObjectListCursor {
  std::span<const SceneObject> objects;
  std::size_t next = 0;
};

// A copy of the next object from the cursor whose id is in the set, in list
// order whatever order the set iterates in; nothing when none is left.
std::optional<SceneObject> next_object_copy_in_set(ObjectListCursor& cursor, const IdSet& ids);

// Each member replaced, in order and in the same storage, by
// prepare_forward_edit of it; the first member it refuses ends the call with
// that member's error.
std::expected<std::vector<DocumentEdit>, EditError> prepare_batch_members(std::vector<DocumentEdit> members,
                                                                          const Document& document);

// Removes, in one pass, every object whose id is in the set; the others keep
// their order. Ids naming no object are ignored.
void remove_objects_in_set(std::vector<SceneObject>& objects, const IdSet& ids);

}  // namespace rulka
