/*
 * Common steps for commands that edit objects and meshes. One group of functions narrows a
 * selection to the objects, vertices, edges or faces that a model or mesh really holds. Another
 * collects new meshes in a MeshCommandEdit, brings their UV maps along and turns them into a
 * document edit. Its entries and UV workspaces are matched by index, so they must stay equally
 * long or the workspaces empty. The commit functions then apply the edit as a step of its own.
 */
#include "rulka/core/command/handler_frame.hpp"

#include <cmath>
#include <optional>

#include "mesh/id_index.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/geometry/affine.hpp"

namespace rulka {

// Keeps the selected objects that have no selected ancestor, however far up it is. With A over B
// over C and both A and C selected, C's walk passes B and meets A, so only A remains. An id that
// the model does not hold has no parents to walk and stays in the result.
IdSet top_level_selected_objects(const ProjectModel& model, const SelectionState& selection) {
  IdSet result;
  for (const Uuid& id : selection.object_ids) {
    const SceneObject* object = find_object(model, id);
    bool has_selected_ancestor = false;
    // Starts with the object itself, so a parent loop leading back to it is not taken for a
    // selected ancestor.
    IdSet walked{id};
    while (object != nullptr && object->parent_id) {
      const Uuid parent = *object->parent_id;
      if (!walked.insert(parent).second) break;  // a cycle
      if (selection.object_ids.contains(parent)) {
        has_selected_ancestor = true;
        break;
      }
      object = find_object(model, parent);
    }
    if (!has_selected_ancestor) result.insert(id);
  }
  return result;
}

// The pointers lead into the model's object list and are valid only until that list changes. Ids
// without an object are dropped.
std::vector<const SceneObject*> objects_in_document_order(const ProjectModel& model, const IdSet& object_ids) {
  std::vector<const SceneObject*> objects;
  if (object_ids.empty()) return objects;
  for (const SceneObject& object : model.objects) {
    if (object_ids.contains(object.id)) objects.push_back(&object);
  }
  return objects;
}

// Walks the mesh rather than the ids, so ids that belong to another mesh simply drop out.
IdSet mesh_vertex_ids_in(const Mesh& mesh, const IdSet& ids) {
  IdSet result;
  if (ids.empty()) return result;
  for (const Vertex& vertex : mesh.vertices) {
    if (ids.contains(vertex.id)) result.insert(vertex.id);
  }
  return result;
}

IdSet mesh_edge_ids_in(const Mesh& mesh, const IdSet& ids) {
  IdSet result;
  if (ids.empty()) return result;
  for (const Edge& edge : mesh.edges) {
    if (ids.contains(edge.id)) result.insert(edge.id);
  }
  return result;
}

IdSet mesh_face_ids_in(const Mesh& mesh, const IdSet& ids) {
  IdSet result;
  if (ids.empty()) return result;
  for (const Face& face : mesh.faces) {
    if (ids.contains(face.id)) result.insert(face.id);
  }
  return result;
}

IdSet all_face_ids(const Mesh& mesh) {
  IdSet result;
  for (const Face& face : mesh.faces) result.insert(face.id);
  return result;
}

IdSet corner_vertex_ids_of_faces(const Mesh& mesh, const IdSet& face_ids) {
  IdSet result;
  if (face_ids.empty()) return result;
  for (const Face& face : mesh.faces) {
    if (face_ids.contains(face.id)) result.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  }
  return result;
}

SelectionState fresh_selection(SelectionMode mode, IdSet object_ids) {
  SelectionState selection = new_selection();
  selection.mode = mode;
  selection.object_ids = std::move(object_ids);
  return selection;
}

// Expects vertices in the space of the object's parent and undoes the object's own transform. A
// zero scale on any axis flattens the mesh and cannot be undone, so there is no result.
std::optional<Mesh> mesh_back_to_object_space(const SceneObject& object, Mesh mesh) {
  const Vector3 scale = object.transform.scale;
  if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return std::nullopt;
  for (Vertex& vertex : mesh.vertices) {
    const Vector3 local = parent_to_local_point(object.transform, object.pivot, vertex.position);
    // A scale that is not zero can still be too small to invert: 1 / 1e-39 lies beyond the largest
    // float, about 3.4e38.
    if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.z)) return std::nullopt;
    vertex.position = local;
  }
  return mesh;
}

void MeshCommandEdit::add(const Uuid& object_id, Mesh mesh, const IdSet& element_ids) {
  entries.push_back(ObjectMeshEntry{std::move(mesh), object_id});
  changed_objects.insert(object_id);
  result_elements.insert(element_ids.begin(), element_ids.end());
}

void MeshCommandEdit::add(const Uuid& object_id, MeshEditResult result) {
  // The first object's ids are taken whole: a big edit's hundred thousand
  // new faces are not hashed into a second set.
  if (result_elements.empty()) {
    result_elements = std::move(result.element_ids);
    // A set that was moved from may still hold something. Clearing it makes sure the call below
    // adds no ids from it.
    result.element_ids.clear();
  }
  add(object_id, std::move(result.mesh), result.element_ids);
}

DocumentEdit prepared_mesh_edit(std::span<const ObjectUvSource> objects, std::vector<ObjectMeshEntry> entries) {
  // Read against the sources in place: a copy of each object's mesh and
  // maps was most of the preparation of a big edit.
  const edit_detail::FirstIndexById<ObjectUvSource> source_of(objects, entries.size());
  // Filled in the order of `entries`, so the state before and the new mesh of an object share an
  // index.
  std::vector<MeshBefore> before;
  before.reserve(entries.size());
  for (const ObjectMeshEntry& entry : entries) {
    const std::optional<std::size_t> at = source_of.find(entry.object_id);
    // An entry naming another object is left to the commit, which refuses it.
    if (!at) return edit::SetObjectMeshes{std::move(entries)};
    before.push_back(MeshBefore{objects[*at].mesh, objects[*at].uv_workspace});
  }
  return prepare_object_meshes(edit::SetObjectMeshes{std::move(entries)}, before);
}

// Replaces the collected meshes with prepared ones and, where the preparation yields UV maps,
// fills the workspaces to match. Otherwise the workspaces stay empty, which mesh_replacement_edit
// reads as meshes alone.
void bring_uv_maps_along(MeshCommandEdit& edit, std::span<const ObjectUvSource> objects) {
  if (edit.entries.empty()) return;
  DocumentEdit prepared = prepared_mesh_edit(objects, std::move(edit.entries));
  edit.entries.clear();
  edit.uv_workspaces.clear();
  if (auto* meshes = prepared.get_if<edit::SetObjectMeshes>()) {
    edit.entries = std::move(meshes->entries);
    return;
  }
  // The preparation is expected to return one of two kinds of edit, so whatever is not
  // SetObjectMeshes is read as SetObjectUv without a check.
  for (ObjectUvState& state : prepared.get_if<edit::SetObjectUv>()->entries) {
    edit.entries.push_back(ObjectMeshEntry{std::move(state.mesh), state.object_id});
    edit.uv_workspaces.push_back(std::move(state.uv_workspace));
  }
}

DocumentEdit mesh_replacement_edit(std::vector<ObjectMeshEntry> entries, std::vector<UvWorkspace> uv_workspaces) {
  // Workspaces are used only if there is exactly one per mesh; any other count falls back to
  // replacing the meshes alone.
  if (uv_workspaces.empty() || uv_workspaces.size() != entries.size()) return edit::SetObjectMeshes{std::move(entries)};
  edit::SetObjectUv uv;
  uv.entries.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    uv.entries.push_back(ObjectUvState{std::move(entries[i].mesh), std::move(uv_workspaces[i]), entries[i].object_id});
  }
  return uv;
}

// Closing the open undo step and passing no coalescing key keep the command from merging with the
// edit before it.
EditOutcome commit_command_edit(Document& document, DocumentEdit edit) {
  close_undo_step(document);
  return outcome_of_commit(commit_edit(document, std::move(edit), CoalescingKey::none()));
}

EditOutcome commit_command_edit(Document& document, DocumentEdit edit, MadeObjects made) {
  close_undo_step(document);
  return outcome_of_commit(commit_edit(document, std::move(edit), CoalescingKey::none(), std::move(made)));
}

}  // namespace rulka
