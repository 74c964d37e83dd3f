#pragma once
// The frame every one-shot mesh command shares: visit the selected objects
// in document order, run one pure algorithm per object on the ids of that
// object's own elements, gather the new meshes into one SetObjectMeshes edit,
// commit it as an undo step of its own and install the selection that
// follows. Commands with logic of their own use the pieces separately.
//
// A typical handler:
//
//   EditOutcome my_command(Document& document) {
//     const SelectionState snapshot = clone_selection(document.selection);
//     MeshCommandEdit edit = collect_object_meshes(
//         document, snapshot.object_ids, [&](const SceneObject& object) {
//           return my_algorithm(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids));
//         });
//     return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit& done) {
//       return fresh_selection(SelectionMode::face, done.changed_objects);
//     });
//   }
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/hidden_face_pruning.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// The selected object ids none of whose ancestors is selected. An id the
// document lacks, or an object without a parent, stays; the parent walk
// stops at a missing parent or a cycle, and the id then stays.
IdSet top_level_selected_objects(const ProjectModel& model, const SelectionState& selection);

// The selected objects of the document, in document order.
std::vector<const SceneObject*> objects_in_document_order(const ProjectModel& model, const IdSet& object_ids);

// The ids of the mesh's own vertices (edges, faces) that are in `ids`, so
// other objects' and stale ids never reach an algorithm.
IdSet mesh_vertex_ids_in(const Mesh& mesh, const IdSet& ids);
IdSet mesh_edge_ids_in(const Mesh& mesh, const IdSet& ids);
IdSet mesh_face_ids_in(const Mesh& mesh, const IdSet& ids);
IdSet all_face_ids(const Mesh& mesh);
// Every corner vertex of the mesh's faces whose id is in `face_ids`.
IdSet corner_vertex_ids_of_faces(const Mesh& mesh, const IdSet& face_ids);

// Object mode with the given objects, every other set empty and no active
// ids unless the caller sets them.
SelectionState fresh_selection(SelectionMode mode, IdSet object_ids = {});

// `mesh` (in the space of the object's own transform) carried back into the
// object's local space. Nothing when a scale component is zero or a result
// is not finite: such an object cannot be placed back and is left alone.
std::optional<Mesh> mesh_back_to_object_space(const SceneObject& object, Mesh mesh);

// The meshes a command produced, one entry per changed object, in document
// order, with the union of the ids the algorithm handed back.
struct MeshCommandEdit {
  std::vector<ObjectMeshEntry> entries;
  IdSet changed_objects;
  IdSet result_elements;
  // Empty, or one per entry: its object's UV maps brought up to the new mesh
  // already (bring_uv_maps_along), which the commit then takes as they are.
  std::vector<UvWorkspace> uv_workspaces;

  bool empty() const { return entries.empty(); }
  void add(const Uuid& object_id, Mesh mesh, const IdSet& element_ids = {});
  void add(const Uuid& object_id, MeshEditResult result);
};

// An object as a computation read it: its mesh and UV maps before the edit.
struct ObjectUvSource {
  Uuid id;
  const Mesh* mesh = nullptr;
  const UvWorkspace* uv_workspace = nullptr;
};

// The new meshes as the commit prepares them (prepare_forward_edit) against
// these objects, which hold every object an entry names: a UV edit where
// they bring their objects' UV maps along, else the mesh replacement. A long
// edit's helper thread calls it, so that the commit, which holds the
// window, has no maps to rebuild; the commit then gives the same document.
[[nodiscard]] DocumentEdit prepared_mesh_edit(std::span<const ObjectUvSource> objects,
                                              std::vector<ObjectMeshEntry> entries);
// The same for a command's meshes: fills `edit.uv_workspaces` where the new
// meshes change their objects' maps.
void bring_uv_maps_along(MeshCommandEdit& edit, std::span<const ObjectUvSource> objects);
// The meshes as one edit: a UV edit where their maps came along, else a
// mesh replacement.
[[nodiscard]] DocumentEdit mesh_replacement_edit(std::vector<ObjectMeshEntry> entries,
                                                 std::vector<UvWorkspace> uv_workspaces);

// Runs `per_object(const SceneObject&)` for every object of the document
// whose id is in `visit`, in document order. It returns std::optional of a
// MeshEditResult or of a Mesh; nothing leaves the object alone.
template <class PerObject>
MeshCommandEdit collect_object_meshes(const Document& document, const IdSet& visit, PerObject&& per_object) {
  MeshCommandEdit edit;
  if (visit.empty()) return edit;
  for (const SceneObject& object : document.model.objects) {
    if (!visit.contains(object.id)) continue;
    auto result = per_object(object);
    if (result) edit.add(object.id, std::move(*result));
  }
  return edit;
}

// Clears the stored coalescing key, then commits `edit` with the key none:
// always an undo step of its own.
[[nodiscard]] EditOutcome commit_command_edit(Document& document, DocumentEdit edit);
// The same, the new objects taken from `made` (commit.hpp).
[[nodiscard]] EditOutcome commit_command_edit(Document& document, DocumentEdit edit, MadeObjects made);

// Nothing produced: unchanged, nothing touched. Otherwise commits the meshes
// as one SetObjectMeshes edit, batched with a SetHiddenFaces edit that drops
// the hidden ids of faces the new meshes no longer have (when there are
// any); when that changed the document, installs
// `selection_after(edit)` with the move tool. The meshes have moved into the
// document by then: `selection_after` sees `changed_objects` and
// `result_elements`, and an empty `entries`. A commit failure is returned
// and leaves the selection alone.
template <class SelectionAfter>
[[nodiscard]] EditOutcome commit_mesh_command(Document& document, MeshCommandEdit edit,
                                              SelectionAfter&& selection_after) {
  if (edit.empty()) return unchanged_outcome();
  std::vector<ObjectMeshEntry> entries = std::move(edit.entries);
  edit.entries.clear();
  std::vector<HiddenFacesEntry> pruned = collect_stale_hidden_face_prunes(document.model, entries);
  DocumentEdit meshes = mesh_replacement_edit(std::move(entries), std::move(edit.uv_workspaces));
  edit.uv_workspaces.clear();
  if (!pruned.empty()) {
    edit::Batch batch;
    batch.edits.push_back(std::move(meshes));
    batch.edits.emplace_back(edit::SetHiddenFaces{std::move(pruned)});
    meshes = std::move(batch);
  }
  EditOutcome outcome = commit_command_edit(document, std::move(meshes));
  if (outcome_changed(outcome)) set_selection(document, selection_after(std::as_const(edit)), CommandId::move);
  return outcome;
}

// The same for any edit and selection.
template <class SelectionAfter>
[[nodiscard]] EditOutcome commit_and_select(Document& document, DocumentEdit edit, SelectionAfter&& selection_after) {
  EditOutcome outcome = commit_command_edit(document, std::move(edit));
  if (outcome_changed(outcome)) set_selection(document, selection_after(), CommandId::move);
  return outcome;
}

}  // namespace rulka
