/*
 * Works out which transform an object shows while edits are staged or an animation is previewed,
 * and can bake that view into a separate document. A staged override comes before the preview
 * pose, and the pose before the model's own transform. Both functions must keep this same order.
 */
#include "rulka/core/document/animation_cursor_ops.hpp"

#include <utility>

#include "rulka/core/document/hierarchy.hpp"

namespace rulka {

// An id with a staged override or a pose gets an answer without a look at the model; nullopt means
// none of the three sources knows it.
std::optional<Transform> transform_override_for(const Document& document, const Uuid& object_id) {
  if (const auto staged = document.transform_overrides.find(object_id); staged != document.transform_overrides.end()) {
    return staged->second;
  }
  if (document.animation_cursor) {
    const IdMap<Transform>& pose = document.animation_cursor->preview_pose;
    if (const auto posed = pose.find(object_id); posed != pose.end()) return posed->second;
  }
  if (const SceneObject* object = find_object(document.model, object_id)) return object->transform;
  return std::nullopt;
}

Document posed_model_snapshot(const Document& document) {
  ProjectModel model = clone_document_model(document.model);
  // Without a cursor, the snapshot keeps the model's transforms and applies no staged overrides.
  if (const auto& cursor = document.animation_cursor) {
    // transform_override_for for every object, without its linear search:
    // an id without override or pose reads the first object of that id.
    const ObjectIndex first = index_objects_by_id(document.model.objects);
    for (std::size_t i = 0; i < model.objects.size(); ++i) {
      // Clone and original are read by the same index, which needs the clone to keep the object
      // order.
      const SceneObject& source = document.model.objects[i];
      const Transform* transform = &first.at(source.id)->transform;
      if (const auto staged = document.transform_overrides.find(source.id);
          staged != document.transform_overrides.end()) {
        transform = &staged->second;
      } else if (const auto posed = cursor->preview_pose.find(source.id); posed != cursor->preview_pose.end()) {
        transform = &posed->second;
      }
      model.objects[i].transform = *transform;
    }
  }
  Document posed = create_editor(std::move(model));
  // create_editor sets a default selection, so the copy has to come after it.
  posed.selection = clone_selection(document.selection);
  return posed;
}

void clear_transform_overrides(Document& document) { document.transform_overrides.clear(); }

}  // namespace rulka
