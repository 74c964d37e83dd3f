/*
 * Sets the selection, and for imports and creations the active tool, to suit an edit that has just
 * been applied. A batch is followed member by member through the same function, and kinds without
 * a case leave the document as it is.
 */
#include "rulka/core/edit/selection_follow_up.hpp"

namespace rulka {
namespace {

SelectionState objects_selected(const std::vector<ObjectInsertion>& insertions, const std::optional<Uuid>& active) {
  SelectionState selection = new_selection();
  selection.object_ids.reserve(insertions.size());
  for (const ObjectInsertion& insertion : insertions) selection.object_ids.insert(insertion.object.id);
  selection.active_object_id = active;
  return selection;
}

}  // namespace

void update_selection_after_edit(Document& document, const DocumentEdit& forward) {
  switch (forward.kind()) {
    case DocumentEditKind::merge_project:
      document.selection = clone_selection(forward.get_if<edit::MergeProject>()->selection);
      return;
    case DocumentEditKind::import_svg: {
      const auto& objects = forward.get_if<edit::ImportSvg>()->objects;
      document.tool_interaction.reset();
      // Every imported object is selected with the first one active; an empty import clears the
      // selection.
      document.selection =
          objects_selected(objects, objects.empty() ? std::nullopt : std::optional<Uuid>(objects.front().object.id));
      document.active_tool = CommandId::move;
      return;
    }
    case DocumentEditKind::create_objects: {
      const auto& objects = forward.get_if<edit::CreateObjects>()->objects;
      if (objects.empty()) return;
      SelectionState selection = new_selection();
      // Only the last object is selected: creating A, B and C leaves C alone selected and active.
      selection.object_ids.insert(objects.back().object.id);
      selection.active_object_id = objects.back().object.id;
      document.selection = std::move(selection);
      document.active_tool = CommandId::move;
      return;
    }
    case DocumentEditKind::delete_objects:
      // Checked against the model as it is now, so the deletion must already have been applied.
      document.selection = sanitize_selection(document.selection, document.model);
      return;
    case DocumentEditKind::batch:
      // Members run in order, each over the result of the one before: creating A, then B in a
      // batch ends with B selected.
      for (const DocumentEdit& member : forward.get_if<edit::Batch>()->edits) {
        update_selection_after_edit(document, member);
      }
      return;
    default: return;
  }
}

}  // namespace rulka
