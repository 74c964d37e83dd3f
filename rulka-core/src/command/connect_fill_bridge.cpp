/*
 * Implements connecting two vertices, filling a boundary and bridging two edges or faces on a
 * single selected object. Each command checks the selection, has a modeling function compute a new
 * mesh, builds the selection to show afterwards and passes both to commit_single. A selection that
 * does not fit, or a modeling function with no result, gives an unchanged outcome, while a
 * selected id with no object in the model gives a failed one.
 */
#include "rulka/core/command/connect_fill_bridge.hpp"

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/modeling/bridge.hpp"
#include "rulka/core/modeling/connect_vertices.hpp"
#include "rulka/core/modeling/fill_boundary.hpp"
#include "rulka/core/modeling/fill_holes.hpp"

namespace rulka {
namespace {

using M = SelectionMode;

constexpr float kConnectTolerance = 1e-4f;

// The one selected object's id; nothing unless exactly one is selected.
std::optional<Uuid> single_selected_object(const SelectionState& selection) {
  if (selection.object_ids.size() != 1) return std::nullopt;
  return *selection.object_ids.begin();
}

// Every command here commits through this function. The callback ignores the edit it is given and
// returns the selection the caller prepared, so that selection must be complete before the call.
EditOutcome commit_single(Document& document, const Uuid& target, Mesh mesh, const SelectionState& after) {
  MeshCommandEdit edit;
  edit.add(target, std::move(mesh));
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit&) { return after; });
}

// The holes whose open edges include one of `edge_ids`; when there is none,
// the closed loops the edges themselves form (nothing unless every id is an
// edge of the mesh).
std::optional<MeshEditResult> fill_from_selection(const SceneObject& object, const IdSet& edge_ids) {
  // Holes come first, so selecting one edge of an open hole can be enough to fill it; chains
  // formed by the edges themselves are tried only when that finds nothing.
  if (auto holes = fill_holes_touching_selection(object.mesh, edge_ids)) return holes;
  return fill_selected_edge_chains(object.mesh, edge_ids);
}

}  // namespace

EditOutcome connect_selected_vertices(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != M::vertex || selection.vertex_ids.size() != 2) return unchanged_outcome();
  const std::optional<Uuid> target_id = single_selected_object(selection);
  if (!target_id) return unchanged_outcome();
  const SceneObject* target = find_object(document.model, *target_id);
  if (target == nullptr) return failed_outcome(EditError{*target_id});
  const IdSet vertices = mesh_vertex_ids_in(target->mesh, selection.vertex_ids);
  // Counted a second time because the selection can hold ids that this mesh lacks: two selected
  // ids with only one in the mesh stop here.
  if (vertices.size() != 2) return unchanged_outcome();
  std::optional<MeshEditResult> result = connect_vertices(target->mesh, vertices, kConnectTolerance);
  if (!result) return unchanged_outcome();

  SelectionState after = fresh_selection(M::vertex, IdSet{*target_id});
  after.vertex_ids = vertices;
  if (selection.active_vertex_id && vertices.contains(*selection.active_vertex_id)) {
    // Keeps the user's active vertex if it is one of the connected pair; otherwise one of the pair
    // is chosen below, so the active vertex is always part of the new selection.
    after.active_vertex_id = selection.active_vertex_id;
  } else {
    for (const Vertex& vertex : target->mesh.vertices) {  // the first in mesh order, not hash order
      if (vertices.contains(vertex.id)) {
        after.active_vertex_id = vertex.id;
        break;
      }
    }
  }
  after.active_object_id.reset();
  return commit_single(document, *target_id, std::move(result->mesh), after);
}

EditOutcome smart_fill(Document& document) {
  const std::optional<Uuid> target_id = single_selected_object(document.selection);
  if (!target_id) return unchanged_outcome();
  if (document.selection.mode != M::vertex && document.selection.mode != M::edge) return unchanged_outcome();
  const SceneObject* target = find_object(document.model, *target_id);
  if (target == nullptr) return failed_outcome(EditError{*target_id});
  // A copy, so the selections built below do not depend on the document's own selection staying as
  // it is.
  const SelectionState snapshot = clone_selection(document.selection);

  if (snapshot.mode == M::vertex) {
    std::optional<MeshEditResult> result =
        fill_boundary(target->mesh, mesh_vertex_ids_in(target->mesh, snapshot.vertex_ids));
    if (!result) return unchanged_outcome();
    SelectionState after = fresh_selection(M::vertex, IdSet{*target_id});
    after.vertex_ids = snapshot.vertex_ids;
    after.active_vertex_id = snapshot.active_vertex_id;
    return commit_single(document, *target_id, std::move(result->mesh), after);
  }

  const IdSet edges = mesh_edge_ids_in(target->mesh, snapshot.edge_ids);
  if (!edges.empty()) {
    // Without a result here, control falls through to the attempt based on vertices below and does
    // not give up.
    if (std::optional<MeshEditResult> result = fill_from_selection(*target, edges)) {
      SelectionState after = fresh_selection(M::edge, IdSet{*target_id});
      after.edge_ids = edges;
      after.active_edge_id = snapshot.active_edge_id;
      return commit_single(document, *target_id, std::move(result->mesh), after);
    }
  }
  // Collects the end points of the edges as a set, so shared corners count once: edges a-b and b-c
  // give a, b and c. With no valid edges it stays empty.
  IdSet vertices;
  for (const Edge& edge : target->mesh.edges) {
    if (edges.contains(edge.id)) vertices.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
  }
  std::optional<MeshEditResult> result = fill_boundary(target->mesh, vertices);
  if (!result) return unchanged_outcome();
  SelectionState after = fresh_selection(M::edge, IdSet{*target_id});
  after.edge_ids = snapshot.edge_ids;
  after.active_edge_id = snapshot.active_edge_id;
  return commit_single(document, *target_id, std::move(result->mesh), after);
}

EditOutcome bridge_edge_loops(Document& document) {
  const std::optional<Uuid> target_id = single_selected_object(document.selection);
  if (!target_id) return unchanged_outcome();
  const SceneObject* target = find_object(document.model, *target_id);
  if (target == nullptr) return failed_outcome(EditError{*target_id});
  const SelectionState& selection = document.selection;
  std::optional<MeshEditResult> result;
  if (selection.mode == M::edge) {
    const IdSet edges = mesh_edge_ids_in(target->mesh, selection.edge_ids);
    // Exactly two are needed, counted after ids outside this mesh are dropped; the face branch
    // applies the same rule.
    if (edges.size() != 2) return unchanged_outcome();
    result = bridge_edges(target->mesh, edges);
  } else if (selection.mode == M::face) {
    const IdSet faces = mesh_face_ids_in(target->mesh, selection.face_ids);
    if (faces.size() != 2) return unchanged_outcome();
    result = bridge_face_loops(target->mesh, faces);
  } else {
    return unchanged_outcome();
  }
  if (!result) return unchanged_outcome();
  // The result is selected in face mode even when the command began from edges, because the ids
  // the bridge returns are used as face ids.
  SelectionState after = fresh_selection(M::face, IdSet{*target_id});
  after.face_ids = result->element_ids;
  return commit_single(document, *target_id, std::move(result->mesh), after);
}

}  // namespace rulka
