/*
 * Sets the active material on the face that a viewport pick hit, or on all faces of that object,
 * depending on the paint scope. The pick becomes a single face target for the shared appearance
 * edit. If that edit changed something, the selection is replaced by one in paint mode that
 * matches what was painted.
 */
#include "rulka/core/command/paint_at_pick.hpp"

#include <algorithm>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/material_commands.hpp"

namespace rulka {

EditOutcome apply_material_at_pick(Document& document, const ViewportPick& pick, PaintScope scope) {
  if (!document.active_material_id || pick.kind != ViewportPick::Kind::face || scope == PaintScope::brush) {
    return unchanged_outcome();
  }
  const SceneObject* object = find_object(document.model, pick.object_id);
  if (object == nullptr) return failed_outcome(CommandFailure(EditError{pick.object_id}));
  FaceTarget target{object->id, {}};
  if (scope == PaintScope::object) {
    target.face_ids = all_face_ids(object->mesh);
  } else {
    const bool exists = std::any_of(object->mesh.faces.begin(), object->mesh.faces.end(),
                                    [&](const Face& face) { return face.id == pick.element_id; });
    // A face id no longer in the mesh counts as no change, whereas a missing object above is a
    // failure.
    if (!exists) return unchanged_outcome();
    target.face_ids.insert(pick.element_id);
  }

  const MaterialChange change{MaterialChangeKind::set, *document.active_material_id};
  EditOutcome outcome = apply_appearance_edit(document, std::span<const FaceTarget>(&target, 1), change, true);
  // Returning here leaves the selection as it was when nothing was painted.
  if (!outcome_changed(outcome)) return outcome;

  SelectionState painted = fresh_selection(SelectionMode::paint, IdSet{pick.object_id});
  painted.active_object_id = pick.object_id;
  if (scope == PaintScope::face) {
    painted.face_ids.insert(pick.element_id);
    painted.active_face_id = pick.element_id;
  }
  // Keeps the active tool; the undo entry records this selection for redo.
  set_selection(document, std::move(painted), document.active_tool);
  return outcome;
}

}  // namespace rulka
