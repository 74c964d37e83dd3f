#include "rulka/core/edit/uv_stroke.hpp"

#include <utility>

#include "mesh/id_index.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

namespace {

// The current mesh and UV workspace of every object of `before_states` that
// still exists, ascending by id.
std::vector<ObjectUvState> stroke_forward_entries(const std::map<Uuid, ObjectUvState>& before_states,
                                                  const ProjectModel& model) {
  const edit_detail::FirstIndexById<SceneObject> index(model.objects, before_states.size());
  std::vector<ObjectUvState> entries;
  entries.reserve(before_states.size());
  for (const auto& [id, saved] : before_states) {
    const auto position = index.find(id);
    if (!position) continue;
    const SceneObject& object = model.objects[*position];
    entries.push_back(ObjectUvState{object.mesh, object.uv_workspace, id});
  }
  return entries;
}

// The saved states (moved out) of every object that still exists, ascending
// by id.
std::vector<ObjectUvState> stroke_inverse_entries(std::map<Uuid, ObjectUvState> before_states,
                                                  const ProjectModel& model) {
  // An entry for an object that is gone could never be applied, and undo
  // would then be stuck on this entry for good.
  const edit_detail::FirstIndexById<SceneObject> index(model.objects, before_states.size());
  std::vector<ObjectUvState> entries;
  entries.reserve(before_states.size());
  for (auto& [id, saved] : before_states) {
    if (!index.find(id)) continue;
    entries.push_back(ObjectUvState{std::move(saved.mesh), std::move(saved.uv_workspace), id});
  }
  return entries;
}

}  // namespace

void finish_pending_uv_stroke(Document& document) {
  if (!document.pending_uv_stroke) return;
  PendingUvStroke stroke = std::move(*document.pending_uv_stroke);
  document.pending_uv_stroke.reset();

  edit::SetObjectUv forward{stroke_forward_entries(stroke.before_states, document.model)};
  edit::SetObjectUv inverse{stroke_inverse_entries(std::move(stroke.before_states), document.model)};
  if (forward == inverse) return;
  // The stroke is its own step, never one of an open gesture's.
  close_undo_step(document);
  document.undo_stack.push_back(HistoryEntry{DocumentEdit(std::move(forward)), DocumentEdit(std::move(inverse)),
                                             std::move(stroke.selection_at_start),
                                             clone_selection(document.selection)});
  document.redo_stack.clear();
}

}  // namespace rulka
