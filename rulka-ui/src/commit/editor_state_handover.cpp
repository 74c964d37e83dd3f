/*
 * Carries an EditorState into the live UI: grid and projection settle in the UI's own fields,
 * while selection and tool go into the document. The order matters there, because the search for
 * an animated active object starts from the selection just assigned, and the tool is activated
 * last, on the selection that search leaves.
 */
#include "rulka/ui/commit/editor_state_handover.hpp"

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/ui/commit/document_access.hpp"

namespace rulka::ui {

namespace {
// Whether some clip of the document animates the object: a transform track
// for it, or a scene property key carrying a clip's id.
bool is_object_animated(const ProjectModel& model, const SceneObject& object) {
  for (const TransformAnimationClip& clip : model.animation.clips) {
    if (find_object_track(clip, object.id) != nullptr) return true;
    if (object.components) {
      for (const ScenePropertyKey& key : object.components->property_keys) {
        // A key whose clip is not in the model matches nothing here, so it does not count as
        // animation.
        if (key.clip_id == clip.id) return true;
      }
    }
  }
  return false;
}

// With animation in the scene, the active object should be an animated one
// so the timeline shows its keys.
void choose_animation_target(Document& document) {
  const ProjectModel& model = document.model;
  if (model.animation.clips.empty()) return;
  const SelectionState& selection = document.selection;
  const auto animated_and_visible = [&](const SceneObject& object) {
    return is_object_visible(model, object) && is_object_animated(model, object);
  };
  // An active object that is selected and animated stays, even when hidden; visibility counts only
  // once a replacement is sought.
  if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
    for (const SceneObject& object : model.objects) {
      if (object.id == *selection.active_object_id && is_object_animated(model, object)) return;
    }
  }
  for (const SceneObject& object : model.objects) {
    if (selection.object_ids.contains(object.id) && animated_and_visible(object)) {
      // The selected set is kept whole; only the active object moves within it.
      SelectionState chosen = selection;
      chosen.active_object_id = object.id;
      assign_sanitized_selection(document, chosen);
      return;
    }
  }
  // Nothing selected qualifies, so the first visible animated object in model order is selected
  // instead. If there is none, the selection stands.
  for (const SceneObject& object : model.objects) {
    if (animated_and_visible(object)) {
      select_object(document, object.id);
      return;
    }
  }
}

}  // namespace

void apply_editor_state_to_ui(UiState& ui, const EditorState& state) {
  const GridState grid = sanitize_grid_state(state.grid);
  ui.tools.grid_subdivisions = grid.subdivisions;
  ui.tools.rotation_snap = grid.rotation_snap_degrees;
  ui.tools.grid_visible = state.grid.is_visible;
  ui.view.isometric_projection = state.camera.projection != CameraProjection::perspective;
  assign_sanitized_selection(writable_document(ui), state.selection);
  choose_animation_target(writable_document(ui));
  activate_tool(writable_document(ui), state.active_tool);
}

}  // namespace rulka::ui
