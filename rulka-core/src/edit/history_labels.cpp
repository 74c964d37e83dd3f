#include "rulka/core/edit/history_labels.hpp"

#include <algorithm>

namespace rulka {

namespace {

// SetObjectVisibilities, SetHiddenFaces, SetObjectVisibility, and batches made
// only of these (nested batches examined the same way; an empty one counts).
bool is_visibility_edit(const DocumentEdit& edit) {
  switch (edit.kind()) {
    case DocumentEditKind::set_object_visibilities:
    case DocumentEditKind::set_hidden_faces:
    case DocumentEditKind::set_object_visibility: return true;
    case DocumentEditKind::batch: {
      const auto& members = edit.get_if<edit::Batch>()->edits;
      return std::all_of(members.begin(), members.end(), [](const DocumentEdit& m) { return is_visibility_edit(m); });
    }
    default: return false;
  }
}

}  // namespace

std::string_view history_label(const DocumentEdit& forward) {
  switch (forward.kind()) {
    case DocumentEditKind::set_object_components:
    case DocumentEditKind::set_object_meshes:
    case DocumentEditKind::set_subdivision_levels: return "history-edit";
    case DocumentEditKind::set_project_identity: return "history-project-identity";
    case DocumentEditKind::set_project_metadata: return "history-project-metadata";
    case DocumentEditKind::merge_project:
    case DocumentEditKind::restore_scene_content: return "history-merge-project";
    case DocumentEditKind::set_scene_layers:
    case DocumentEditKind::set_object_layers: return "history-scene-layers";
    case DocumentEditKind::set_hierarchy: return "history-hierarchy";
    case DocumentEditKind::import_svg: return "history-import-svg";
    case DocumentEditKind::set_animation: return "history-animation";
    case DocumentEditKind::set_project_unit: return "history-project-unit";
    case DocumentEditKind::set_reference_image: return "history-reference-image";
    case DocumentEditKind::set_render_settings: return "history-render-settings";
    case DocumentEditKind::set_object_uv: return "history-uv";
    case DocumentEditKind::set_materials: return "history-material";
    case DocumentEditKind::set_object_transform:
    case DocumentEditKind::set_object_transforms:
    case DocumentEditKind::set_vertex_positions:
    case DocumentEditKind::set_meshes_and_transforms: return "history-transform";
    case DocumentEditKind::set_object_visibilities:
    case DocumentEditKind::set_hidden_faces:
    case DocumentEditKind::set_object_visibility: return "history-visibility";
    case DocumentEditKind::create_objects: return "history-create";
    case DocumentEditKind::delete_objects: return "history-delete";
    case DocumentEditKind::batch: return is_visibility_edit(forward) ? "history-visibility" : "history-edit";
    case DocumentEditKind::rename_object: return "history-rename-object";
  }
  return "history-edit";
}

std::optional<std::string_view> undo_label(const Document& document) {
  if (document.undo_stack.empty()) return std::nullopt;
  return history_label(document.undo_stack.back().forward);
}

std::optional<std::string_view> redo_label(const Document& document) {
  if (document.redo_stack.empty()) return std::nullopt;
  return history_label(document.redo_stack.back().forward);
}

}  // namespace rulka
