#include "rulka/core/command/transform_reference.hpp"

namespace rulka {

const SceneObject* find_transform_reference_object(const Document& document) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
    const SceneObject* active = find_object(model, *selection.active_object_id);
    if (active != nullptr && is_object_visible(model, *active)) return active;
  }
  for (const SceneObject& object : model.objects) {
    if (selection.object_ids.contains(object.id) && is_object_visible(model, object)) return &object;
  }
  return nullptr;
}

}  // namespace rulka
