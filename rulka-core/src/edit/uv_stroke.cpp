#include "rulka/core/edit/uv_stroke.hpp"

#include <memory>
#include <utility>
#include <vector>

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

// Whether every object's current mesh and workspace in `forward` are those
// saved before the stroke: the stroke then left everything as it was.
bool stroke_changed_nothing(const std::vector<ObjectUvState>& forward,
                            const std::map<Uuid, ObjectUvState>& before_states) {
  for (const ObjectUvState& entry : forward) {
    const ObjectUvState& saved = before_states.at(entry.object_id);
    if (!(entry.mesh == saved.mesh) || !(entry.uv_workspace == saved.uv_workspace)) return false;
  }
  return true;
}

}  // namespace

void finish_pending_uv_stroke(Document& document) {
  if (!document.pending_uv_stroke) return;
  PendingUvStroke& stroke = *document.pending_uv_stroke;
  // Everything the entry needs is made before the stroke leaves the
  // document: running out of memory keeps it open.
  std::vector<ObjectUvState> forward = stroke_forward_entries(stroke.before_states, document.model);
  if (stroke_changed_nothing(forward, stroke.before_states)) {
    document.pending_uv_stroke.reset();
    return;
  }
  // An entry for an object that is gone could never be applied, and undo
  // would then be stuck on this entry for good.
  std::vector<ObjectUvState> inverse;
  inverse.reserve(forward.size());
  SelectionState after = clone_selection(document.selection);
  auto entry = std::make_shared<HistoryEntry>();
  document.undo_stack.reserve_one_more();

  // Nothing below can fail. Both lists hold the objects that still exist,
  // ascending by id.
  for (const ObjectUvState& current : forward) {
    ObjectUvState& saved = stroke.before_states.at(current.object_id);
    inverse.push_back(ObjectUvState{std::move(saved.mesh), std::move(saved.uv_workspace), current.object_id});
  }
  *entry = HistoryEntry{DocumentEdit(edit::SetObjectUv{std::move(forward)}),
                        DocumentEdit(edit::SetObjectUv{std::move(inverse)}), std::move(stroke.selection_at_start),
                        std::move(after)};
  document.pending_uv_stroke.reset();
  // The stroke is its own step, never one of an open gesture's.
  close_undo_step(document);
  document.undo_stack.push_back(std::move(entry));
  document.redo_stack.clear();
}

}  // namespace rulka
