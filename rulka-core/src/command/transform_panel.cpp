/*
 * Carries out the transform panel's edits: setting the primary object's transform and moving or
 * resetting object origins. Each function gathers its targets from the selection, returns an
 * unchanged outcome when there are none, and otherwise makes one commit. The origin edits replace
 * meshes and transforms together and hand the earlier selection back to commit_and_select.
 */
#include "rulka/core/command/transform_panel.hpp"

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/object_edit_builders.hpp"

namespace rulka {
namespace {

// Object and scene mode use the top-level selected objects, component modes every selected object,
// and other modes none.
IdSet origin_targets(const Document& document) {
  const SelectionState& selection = document.selection;
  switch (selection.mode) {
    case SelectionMode::object:
    case SelectionMode::scene: return top_level_selected_objects(document.model, selection);
    case SelectionMode::vertex:
    case SelectionMode::edge:
    case SelectionMode::face: return selection.object_ids;
    default: return {};
  }
}

// The selected components' vertices, per object.
IdMap<IdSet> selected_component_vertices(const Document& document) {
  const SelectionState& selection = document.selection;
  IdMap<IdSet> affected;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    IdSet ids;
    switch (selection.mode) {
      case SelectionMode::vertex: ids = mesh_vertex_ids_in(object.mesh, selection.vertex_ids); break;
      case SelectionMode::edge:
        for (const Edge& edge : object.mesh.edges) {
          if (selection.edge_ids.contains(edge.id)) ids.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
        }
        break;
      case SelectionMode::face: ids = corner_vertex_ids_of_faces(object.mesh, selection.face_ids); break;
      default: break;
    }
    // Objects without selected components get no entry, so a missing key means none rather than an
    // empty set.
    if (!ids.empty()) affected.insert_or_assign(object.id, std::move(ids));
  }
  return affected;
}

}  // namespace

EditOutcome set_object_transform(Document& document, const Transform& transform) {
  const std::optional<Uuid> target = selection_primary_object_id(document.selection);
  // Typing into the panel with nothing selected is no error: nothing to set.
  if (!target) return unchanged_outcome();
  // The key carries the target's id, so edits of different objects have different keys.
  return outcome_of_commit(
      commit_edit(document, edit::SetObjectTransform{*target, transform}, CoalescingKey::origin_move(*target)));
}

// As above, but keyed by the running gesture instead of by the object.
EditOutcome set_object_transform(Document& document, const Transform& transform, GestureSerial gesture) {
  const std::optional<Uuid> target = selection_primary_object_id(document.selection);
  if (!target) return unchanged_outcome();
  return outcome_of_commit(
      commit_edit(document, edit::SetObjectTransform{*target, transform}, gesture_step_key(document, gesture)));
}

// Also true in component modes, where reset_origin works but move_origin_to_mesh_bounds leaves the
// document unchanged.
bool selection_has_origin_targets(const Document& document) { return !origin_targets(document).empty(); }

EditOutcome move_origin_to_mesh_bounds(Document& document, OriginPlacement placement) {
  const SelectionMode mode = document.selection.mode;
  if (mode != SelectionMode::object && mode != SelectionMode::scene) return unchanged_outcome();
  // Cloned before the commit, so that it holds the selection as it was.
  const SelectionState kept = clone_selection(document.selection);
  std::vector<ObjectMeshPlacement> entries =
      collect_recentred_objects(document.model.objects, origin_targets(document), placement == OriginPlacement::base);
  if (entries.empty()) return unchanged_outcome();
  return commit_and_select(document, edit::SetMeshesAndTransforms{std::move(entries)}, [&] { return kept; });
}

EditOutcome reset_origin(Document& document) {
  const IdSet targets = origin_targets(document);
  if (targets.empty()) return unchanged_outcome();
  const SelectionState kept = clone_selection(document.selection);
  std::vector<ObjectMeshPlacement> entries =
      collect_reset_origin_objects(document.model.objects, targets, selected_component_vertices(document));
  if (entries.empty()) return unchanged_outcome();
  // Sanitised inside the lambda, so it reads the model as it stands when commit_and_select asks
  // for the selection.
  return commit_and_select(document, edit::SetMeshesAndTransforms{std::move(entries)},
                           [&] { return sanitize_selection(kept, document.model); });
}

}  // namespace rulka
