/*
 * Turns the current objects into lists of visibility changes without altering anything; committing
 * the lists is left to the caller. Objects already in the wanted state are left out, so an empty
 * list means there is nothing to do.
 */
#include "rulka/core/command/visibility_builders.hpp"

namespace rulka {

std::vector<ObjectVisibilityEntry> collect_hidden_objects_to_reveal(std::span<const SceneObject> objects) {
  std::vector<ObjectVisibilityEntry> entries;
  for (const SceneObject& object : objects) {
    if (!object.is_visible) entries.push_back(ObjectVisibilityEntry{true, object.id});
  }
  return entries;
}

// An entry carries the complete new set of hidden faces, so an empty set reveals the whole object.
std::vector<HiddenFacesEntry> collect_hidden_face_clears(std::span<const SceneObject> objects) {
  std::vector<HiddenFacesEntry> entries;
  for (const SceneObject& object : objects) {
    if (!object.hidden_face_ids.empty()) entries.push_back(HiddenFacesEntry{IdSet{}, object.id});
  }
  return entries;
}

std::vector<ObjectVisibilityEntry> collect_objects_to_hide(std::span<const SceneObject> objects,
                                                           const IdSet& object_ids) {
  std::vector<ObjectVisibilityEntry> entries;
  for (const SceneObject& object : objects) {
    if (object.is_visible && object_ids.contains(object.id)) entries.push_back(ObjectVisibilityEntry{false, object.id});
  }
  return entries;
}

// Nothing is added to kept here: a caller that wants parents or children to stay visible must
// include them.
std::vector<ObjectVisibilityEntry> collect_unselected_objects_to_hide(std::span<const SceneObject> objects,
                                                                      const IdSet& kept) {
  std::vector<ObjectVisibilityEntry> entries;
  for (const SceneObject& object : objects) {
    if (object.is_visible && !kept.contains(object.id)) entries.push_back(ObjectVisibilityEntry{false, object.id});
  }
  return entries;
}

// The new set replaces the old one: with faces 1, 2 and 3 and only 2 selected, 1 and 3 end up
// hidden, and 2 is shown even if it was hidden before.
std::vector<HiddenFacesEntry> collect_unselected_faces_to_hide(std::span<const SceneObject> objects,
                                                               const SelectionState& selection) {
  std::vector<HiddenFacesEntry> entries;
  if (selection.object_ids.empty()) return entries;
  for (const SceneObject& object : objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    bool any_selected = false;
    IdSet unselected;
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) {
        any_selected = true;
      } else {
        unselected.insert(face.id);
      }
    }
    // Without this check, a selected object with no selected face would be hidden entirely.
    if (!any_selected || unselected == object.hidden_face_ids) continue;
    entries.push_back(HiddenFacesEntry{std::move(unselected), object.id});
  }
  return entries;
}

// Takes pointers, and null ones are skipped.
std::vector<HiddenFacesEntry> collect_frozen_hidden_face_clears(std::span<const SceneObject* const> objects) {
  std::vector<HiddenFacesEntry> entries;
  for (const SceneObject* object : objects) {
    if (object != nullptr && !object->hidden_face_ids.empty()) entries.push_back(HiddenFacesEntry{IdSet{}, object->id});
  }
  return entries;
}

}  // namespace rulka
