/*
 * Maps a history step to a label key, a string such as "history-edit". history_label derives the
 * key from the step's forward edit and command_history_label from the command credited with the
 * step; the command's answer goes first where it has one. Crediting takes two calls around a
 * command: history_mark before its edits, credit_undo_steps after them. undo_label and redo_label
 * then read the top entry of their stacks. The keys are string literals, so the returned views
 * stay valid when the document changes.
 */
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
      // kind() has already answered batch, so get_if is not null here. The recursion ends at the
      // first member of another kind.
      const auto& members = edit.get_if<edit::Batch>()->edits;
      return std::all_of(members.begin(), members.end(), [](const DocumentEdit& m) { return is_visibility_edit(m); });
    }
    default: return false;
  }
}

}  // namespace

std::string_view history_label(const DocumentEdit& forward) {
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // that has no label yet.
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
    // A batch of SetObjectVisibility and SetHiddenFaces reads as visibility; add one SetMaterials
    // and the whole batch reads as a plain edit.
    case DocumentEditKind::batch: return is_visibility_edit(forward) ? "history-visibility" : "history-edit";
    case DocumentEditKind::rename_object: return "history-rename-object";
  }
  // Reached by a value with no case above, which then reads as a plain edit.
  return "history-edit";
}

// None means that the command has no label of its own, not that a step lacks one: entry_label then
// falls back to the forward edit's label. A new command needs a case here, or it ends at the final
// nullopt and gets the same fallback.
std::optional<std::string_view> command_history_label(CommandId command) {
  using C = CommandId;
  switch (command) {
    // Moves, turns and alignments of objects or of the selection.
    case C::move:
    case C::offset:
    case C::resize:
    case C::rotate:
    case C::align_to_face:
    case C::rotate_x_90:
    case C::rotate_y_90:
    case C::rotate_z_90: return "history-transform";
    // New objects.
    case C::lathe:
    case C::create_box:
    case C::create_cylinder:
    case C::create_sphere:
    case C::create_capsule:
    case C::create_torus:
    case C::duplicate: return "history-create";
    case C::delete_selection: return "history-delete";
    case C::hide_selected_faces:
    case C::unhide_faces: return "history-visibility";
    // Materials and paint on faces.
    case C::apply_material:
    case C::clear_material:
    case C::clear_paint:
    case C::clear_appearance: return "history-material";
    // Face UVs.
    case C::rotate_uv_90:
    case C::flip_u:
    case C::flip_v:
    case C::reset_uv:
    case C::fit_uv_to_face:
    case C::paste_uv: return "history-uv";
    // Measuring, the selection commands and Copy UV make no step.
    case C::ruler:
    case C::select_edge_loop:
    case C::select_edge_ring:
    case C::select_boundary:
    case C::select_connected:
    case C::select_coplanar:
    case C::select_hard_edges:
    case C::select_open_edges:
    case C::grow_selection:
    case C::shrink_selection:
    case C::copy_uv: return std::nullopt;
    // Everything else changes meshes (or their subdivision and creases).
    case C::flatten:
    case C::relax:
    case C::circlify:
    case C::push_pull:
    case C::extrude:
    case C::inset:
    case C::arc:
    case C::cut:
    case C::cut_through:
    case C::subdivide:
    case C::subdivision_preview:
    case C::freeze_subdivision:
    case C::split_edge:
    case C::merge:
    case C::connect:
    case C::smart_poly:
    case C::fill:
    case C::bridge:
    case C::loop_cut:
    case C::edge_slide:
    case C::triangulate:
    case C::flip_normals:
    case C::recalculate_normals:
    case C::weld_vertices:
    case C::remove_degenerate_faces:
    case C::fill_holes:
    case C::cleanup_mesh:
    case C::separate:
    case C::join:
    case C::mirror_x:
    case C::mirror_y:
    case C::mirror_z:
    case C::symmetrize_x:
    case C::symmetrize_negative_x:
    case C::symmetrize_y:
    case C::symmetrize_negative_y:
    case C::symmetrize_z:
    case C::symmetrize_negative_z:
    case C::solidify:
    case C::bevel:
    case C::csg_subtract:
    case C::array: return "history-edit";
  }
  return std::nullopt;
}

// Take the mark before the command's first edit: a state numbered up to the mark counts as older
// than the command.
HistoryMark history_mark(const Document& document) { return HistoryMark{document.model_states_made}; }

// Walks down from the newest entry and stops at the first one whose state is not past the mark.
// With a mark of 7 and entries ending in states 6, 8 and 9, the entries of 9 and 8 are credited
// and 6 ends the walk. An empty stack, or a command that made no step, credits nothing.
void credit_undo_steps(Document& document, HistoryMark since, CommandId command) {
  // Entries lie in the order of the model states they made, newest last.
  for (std::size_t i = document.undo_stack.size(); i > 0 && document.undo_stack[i - 1].state_after > since.states_made;
       --i) {
    // A command already credited stays, so when marks nest the inner command, credited first,
    // keeps its steps. Only an entry that needs the write is opened with mutable_at.
    if (!document.undo_stack[i - 1].command) document.undo_stack.mutable_at(i - 1).command = command;
  }
}

namespace {

// The command can say more than the edit: a step of SetObjectMeshes alone reads "history-edit",
// but credited to clear_paint it reads "history-material".
std::string_view entry_label(const HistoryEntry& entry) {
  if (entry.command) {
    if (const auto label = command_history_label(*entry.command)) return *label;
  }
  return history_label(entry.forward);
}

}  // namespace

std::optional<std::string_view> undo_label(const Document& document) {
  if (document.undo_stack.empty()) return std::nullopt;
  return entry_label(document.undo_stack.back());
}

// The label comes from the forward edit on this stack too, so a step keeps its label when it moves
// between undo and redo.
std::optional<std::string_view> redo_label(const Document& document) {
  if (document.redo_stack.empty()) return std::nullopt;
  return entry_label(document.redo_stack.back());
}

}  // namespace rulka
