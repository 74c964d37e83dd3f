/*
 * Merges selected vertices, edges or faces and replaces the meshes that hold them. Both entry
 * points work from a copy of the selection, build one result per object through
 * collect_object_meshes, and pass the results to commit_mesh_command with a callback that builds
 * the next selection. Edge and face merges end in face mode with the result elements selected,
 * while vertex merges stay in vertex mode and also settle an active vertex.
 */
#include "rulka/core/command/merge_command.hpp"

#include <optional>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/modeling/merge.hpp"

namespace rulka {
namespace {

using M = SelectionMode;

// An empty result stays empty; a merge yields one element, whose id becomes a one-id set that the
// selection callbacks read back as result_elements.
std::optional<MeshEditResult> as_edit_result(std::optional<MergeResult> merged) {
  if (!merged) return std::nullopt;
  return MeshEditResult{std::move(merged->mesh), IdSet{merged->element_id}};
}

// The first of `ids` in the first changed object's mesh, in document order,
// so the choice does not follow hash order.
std::optional<Uuid> first_vertex_in(const Document& document, const MeshCommandEdit& done, const IdSet& ids) {
  for (const SceneObject* object : objects_in_document_order(document.model, done.changed_objects)) {
    for (const Vertex& vertex : object->mesh.vertices) {
      if (ids.contains(vertex.id)) return vertex.id;
    }
  }
  return std::nullopt;
}

}  // namespace

EditOutcome merge_selection(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode == M::vertex) return merge_selected_vertices(document, false);
  if (snapshot.mode != M::edge && snapshot.mode != M::face) return unchanged_outcome();
  const bool edge_mode = snapshot.mode == M::edge;
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    if (edge_mode) return as_edit_result(merge_edges(object.mesh, mesh_edge_ids_in(object.mesh, snapshot.edge_ids)));
    return as_edit_result(merge_faces(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids), false));
  });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    SelectionState after = fresh_selection(M::face, done.changed_objects);
    after.face_ids = done.result_elements;
    return after;
  });
}

EditOutcome merge_selected_vertices(Document& document, bool at_center) {
  const SelectionState snapshot = clone_selection(document.selection);
  std::optional<Uuid> anchor;
  // The active vertex counts as the anchor only while it is itself part of the selection.
  if (snapshot.active_vertex_id && snapshot.vertex_ids.contains(*snapshot.active_vertex_id)) {
    anchor = snapshot.active_vertex_id;
  }
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    const IdSet vertices = mesh_vertex_ids_in(object.mesh, snapshot.vertex_ids);
    // With vertices selected in two objects, the mesh that holds the anchor gets it as a hint and
    // the other gets nullopt.
    const std::optional<Uuid> hint = anchor && vertices.contains(*anchor) ? anchor : std::nullopt;
    return as_edit_result(merge_vertices(object.mesh, vertices, hint, at_center));
  });
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit& done) {
    SelectionState after = fresh_selection(M::vertex, done.changed_objects);
    after.vertex_ids = done.result_elements;
    // The anchor stays active only if its id is among the merge results.
    if (anchor && after.vertex_ids.contains(*anchor)) {
      after.active_vertex_id = anchor;
    } else {
      after.active_vertex_id = first_vertex_in(document, done, after.vertex_ids);
    }
    return after;
  });
}

}  // namespace rulka
