#include "rulka/core/command/transform_reference.hpp"

namespace rulka {

const SceneObject* find_transform_reference_object(const Document& document) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
    const SceneObject* active = find_object(model, *selection.active_object_id);
    if (active != nullptr && is_object_visible(model, *active)) return active;
  }
  // Visibility of all objects at once: asking it of each selected object
  // apart would walk each one's chain.
  std::vector<std::uint8_t> visible;
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    const SceneObject& object = model.objects[i];
    if (!object.is_visible || !selection.object_ids.contains(object.id)) continue;
    if (visible.empty()) visible = visible_objects(model.objects);
    if (visible[i] != 0) return &object;
  }
  return nullptr;
}

}  // namespace rulka
