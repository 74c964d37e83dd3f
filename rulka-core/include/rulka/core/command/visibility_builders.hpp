#pragma once
// Entry lists of the visibility edits. Each walks the objects in list order
// and gives at most one entry per object; an empty list means nothing to
// change. Reading only.
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// (visible, id) for every object whose own flag is off.
std::vector<ObjectVisibilityEntry> collect_hidden_objects_to_reveal(std::span<const SceneObject> objects);

// (empty set, id) for every object with hidden faces.
std::vector<HiddenFacesEntry> collect_hidden_face_clears(std::span<const SceneObject> objects);

// (hidden, id) for every visible object in `object_ids`.
std::vector<ObjectVisibilityEntry> collect_objects_to_hide(std::span<const SceneObject> objects,
                                                           const IdSet& object_ids);

// (hidden, id) for every visible object not in `kept`.
std::vector<ObjectVisibilityEntry> collect_unselected_objects_to_hide(std::span<const SceneObject> objects,
                                                                      const IdSet& kept);

// For every selected object with at least one selected face: all its other
// faces become its hidden set (a selected face that was hidden shows again),
// unless that is its hidden set already.
std::vector<HiddenFacesEntry> collect_unselected_faces_to_hide(std::span<const SceneObject> objects,
                                                               const SelectionState& selection);

// (empty set, id) for every given object with hidden faces, in the given order.
std::vector<HiddenFacesEntry> collect_frozen_hidden_face_clears(std::span<const SceneObject* const> objects);

}  // namespace rulka
