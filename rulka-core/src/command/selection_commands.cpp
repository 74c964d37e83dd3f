/*
 * Turns the current selection into a related one: loops, rings, boundaries, connected islands,
 * coplanar faces, hard or open edges, and grown or shrunk sets. run_selection_command checks the
 * id and availability, closes the undo step, dispatches on the command and mode, and reports
 * whether the selection changed. The select functions supply a walk over one object, and
 * replace_with_region runs it over the chosen objects and writes the combined result back. The
 * walks read the live selection, so it must stay untouched until the last object is done.
 */
#include "rulka/core/command/selection_commands.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/evaluation/connected_vertices.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/selection_growth.hpp"
#include "rulka/core/topology/coplanar_faces.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/topology/edge_rings.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"
#include "rulka/core/topology/hard_edges.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka {
namespace {

constexpr float kCoplanarTolerance = 0.001f;
constexpr float kHardEdgeAngleDegrees = 30.0f;

// Names the id set that receives the result. It is separate from the mode because face ids are
// written in paint mode as well as in face mode.
enum class ResultKind : std::uint8_t { vertices, edges, faces };

bool in_mode(const SelectionState& selection, std::initializer_list<SelectionMode> modes) {
  return std::find(modes.begin(), modes.end(), selection.mode) != modes.end();
}

// Runs `walk(object)` on every object of `visit` in document order; when any
// walk finds ids, the selection becomes exactly them (kind `kind`, mode
// `mode_after`) with their objects and no active ids.
template <class Walk>
void replace_with_region(Document& document, const IdSet& visit, ResultKind kind, SelectionMode mode_after,
                         Walk&& walk) {
  // Results gather in locals because the walks hold references to the live selection; writing
  // early would change the input for the objects still to come.
  IdSet found;
  IdSet owners;
  if (!visit.empty()) {
    for (const SceneObject& object : document.model.objects) {
      if (!visit.contains(object.id)) continue;
      const IdSet ids = walk(object);
      // An object without results is not an owner, so it drops out of the object selection when
      // another object does yield ids.
      if (ids.empty()) continue;
      found.insert(ids.begin(), ids.end());
      owners.insert(object.id);
    }
  }
  // Returning before the first write keeps the old mode, ids and active object when nothing was
  // found.
  if (found.empty()) return;

  SelectionState& selection = document.selection;
  selection.mode = mode_after;
  selection.object_ids = std::move(owners);
  selection.active_object_id.reset();
  // The switch below fills just one id set, so the old component ids have to go first; otherwise
  // the faces select_boundary started from would remain beside its edges.
  clear_component_selection(selection);
  switch (kind) {
    case ResultKind::vertices: selection.vertex_ids = std::move(found); break;
    case ResultKind::edges: selection.edge_ids = std::move(found); break;
    case ResultKind::faces: selection.face_ids = std::move(found); break;
  }
}

// The objects hard and open edges look at: the selected ones, or with none
// selected every object whose own flag is visible.
IdSet edge_scan_objects(const Document& document) {
  // A selected object is scanned even when its visible flag is off; the flag matters just for the
  // fallback.
  if (!document.selection.object_ids.empty()) return document.selection.object_ids;
  IdSet visible;
  for (const SceneObject& object : document.model.objects) {
    if (object.is_visible) visible.insert(object.id);
  }
  return visible;
}

// Grows by one edge step, because the touching edges are found from the original set and not from
// the growing result. On a path a-b-c-d with b selected, edges a-b and b-c touch it, so the result
// is a, b, c. Starting from a copy keeps selected vertices that have no edge.
IdSet grown_vertices(const Mesh& mesh, const IdSet& selected) {
  IdSet touching;
  edges_touching_vertices(mesh.edges, selected, touching);
  IdSet result = selected;
  for (const Edge& edge : mesh.edges) {
    if (touching.contains(edge.id)) result.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
  }
  return result;
}

// Growth goes through the corner vertices of the selected faces, not through shared edges, so a
// face that meets the selection at a single corner is taken in too.
IdSet grown_faces(const Mesh& mesh, const IdSet& selected) {
  IdSet result;
  faces_selected_or_touching_vertices(mesh.faces, selected, corner_vertex_ids_of_faces(mesh, selected), result);
  return result;
}

IdSet shrunk_vertices(const Mesh& mesh, const IdSet& selected) {
  IdSet result;
  interior_selected_vertices(mesh.vertices, selected, mesh.edges, result);
  return result;
}

IdSet shrunk_faces(const Mesh& mesh, const IdSet& selected) {
  // The uses are counted over the selected faces alone. An edge between a selected and an
  // unselected face is counted for the selected one only, so interior is judged against the
  // selection and not against the whole mesh.
  const std::vector<Face> faces = clone_faces_in_set(mesh.faces, selected);
  return interior_face_ids(faces, count_edge_face_uses(faces));
}

// Grow and shrink share their guard and per-mode inputs.
template <class VertexStep, class EdgeStep, class FaceStep>
void step_selection(Document& document, VertexStep&& vertex_step, EdgeStep&& edge_step, FaceStep&& face_step) {
  const SelectionState& selection = document.selection;
  // A copy, as replace_with_region holds this set by reference and later overwrites
  // selection.object_ids. The IdSet(s.object_ids) temporaries below serve the same end.
  const IdSet visit = selection.object_ids;
  switch (selection.mode) {
    case SelectionMode::vertex:
      if (selection.vertex_ids.empty()) return;
      replace_with_region(document, visit, ResultKind::vertices, SelectionMode::vertex, [&](const SceneObject& o) {
        // The selection keeps the ids of all objects in one set, while a step works on one mesh,
        // so the ids are narrowed to this mesh first.
        return vertex_step(o.mesh, mesh_vertex_ids_in(o.mesh, document.selection.vertex_ids));
      });
      return;
    case SelectionMode::edge:
      if (selection.edge_ids.empty()) return;
      replace_with_region(document, visit, ResultKind::edges, SelectionMode::edge, [&](const SceneObject& o) {
        return edge_step(o.mesh, mesh_edge_ids_in(o.mesh, document.selection.edge_ids));
      });
      return;
    case SelectionMode::face:
      if (selection.face_ids.empty()) return;
      replace_with_region(document, visit, ResultKind::faces, SelectionMode::face, [&](const SceneObject& o) {
        return face_step(o.mesh, mesh_face_ids_in(o.mesh, document.selection.face_ids));
      });
      return;
    // Paint mode ends here too although it can hold face ids, so growing and shrinking leave it
    // alone.
    default: return;
  }
}

// Each checks its own mode and does nothing when it does not match.
void select_vertex_loop(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::vertex || s.vertex_ids.empty()) return;
  replace_with_region(
      document, IdSet(s.object_ids), ResultKind::vertices, SelectionMode::vertex,
      [&](const SceneObject& o) { return collect_vertex_edge_loop(o.mesh, mesh_vertex_ids_in(o.mesh, s.vertex_ids)); });
}

}  // namespace

// Callable from outside, like the other functions that are not in an unnamed namespace. A direct
// call neither closes the undo step nor picks an active object; run_selection_command does both
// around it.
void select_edge_loop(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::edge || s.edge_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::edges, SelectionMode::edge, [&](const SceneObject& o) {
    return find_edge_loop(o.mesh, mesh_edge_ids_in(o.mesh, s.edge_ids));
  });
}

namespace {

// Face or paint mode.
void select_face_loop(Document& document) {
  const SelectionState& s = document.selection;
  if (!in_mode(s, {SelectionMode::face, SelectionMode::paint}) || s.face_ids.empty()) return;
  // Passing s.mode on keeps a paint selection in paint mode instead of switching it to face mode.
  replace_with_region(document, IdSet(s.object_ids), ResultKind::faces, s.mode, [&](const SceneObject& o) {
    return find_face_loop(o.mesh, mesh_face_ids_in(o.mesh, s.face_ids));
  });
}

}  // namespace

void select_edge_ring(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::edge || s.edge_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::edges, SelectionMode::edge, [&](const SceneObject& o) {
    return find_edge_ring(o.mesh, mesh_edge_ids_in(o.mesh, s.edge_ids));
  });
}

// The one walk here that changes the mode: face ids go in, edge ids come out, and the selection
// ends in edge mode if any are found.
void select_boundary(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::face || s.face_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::edges, SelectionMode::edge, [&](const SceneObject& o) {
    return find_boundary_edges(o.mesh, mesh_face_ids_in(o.mesh, s.face_ids));
  });
}

namespace {

void select_connected_vertices(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::vertex || s.vertex_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::vertices, SelectionMode::vertex,
                      [&](const SceneObject& o) {
                        return collect_connected_vertices(o.mesh, mesh_vertex_ids_in(o.mesh, s.vertex_ids));
                      });
}

void select_connected_edges(Document& document) {
  const SelectionState& s = document.selection;
  if (s.mode != SelectionMode::edge || s.edge_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::edges, SelectionMode::edge, [&](const SceneObject& o) {
    // The seed is the first selected edge in edge order, so the island
    // chosen does not depend on the set's order.
    const auto seed = std::find_if(o.mesh.edges.begin(), o.mesh.edges.end(),
                                   [&](const Edge& e) { return s.edge_ids.contains(e.id); });
    // A selected object may own none of the selected edges; the empty set makes
    // replace_with_region skip it.
    if (seed == o.mesh.edges.end()) return IdSet{};
    // One seed per object means one island per object. With selected edges in two separate islands
    // of a mesh, the island of the earlier edge is the result.
    return collect_connected_edges(seed->id, o.mesh.edges);
  });
}

void select_connected_faces(Document& document) {
  const SelectionState& s = document.selection;
  if (!in_mode(s, {SelectionMode::face, SelectionMode::paint}) || s.face_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::faces, s.mode, [&](const SceneObject& o) {
    const IdSet own = mesh_face_ids_in(o.mesh, s.face_ids);
    // The walk starts only from faces of this object, so one without selected faces adds nothing.
    return own.empty() ? IdSet{} : collect_connected_faces(o.mesh, own);
  });
}

void select_coplanar_faces(Document& document) {
  const SelectionState& s = document.selection;
  if (!in_mode(s, {SelectionMode::face, SelectionMode::paint}) || s.face_ids.empty()) return;
  replace_with_region(document, IdSet(s.object_ids), ResultKind::faces, s.mode, [&](const SceneObject& o) {
    return collect_coplanar_faces(o.mesh, mesh_face_ids_in(o.mesh, s.face_ids), kCoplanarTolerance);
  });
}

}  // namespace

// Needs edge mode but no selected edge, unlike the walks that start from selected components. With
// no object selected it scans the visible ones, and those with results become selected.
void select_hard_edges(Document& document) {
  if (document.selection.mode != SelectionMode::edge) return;
  replace_with_region(document, edge_scan_objects(document), ResultKind::edges, SelectionMode::edge,
                      [&](const SceneObject& o) { return find_hard_edges(o.mesh, kHardEdgeAngleDegrees); });
}

void select_open_edges(Document& document) {
  if (document.selection.mode != SelectionMode::edge) return;
  replace_with_region(document, edge_scan_objects(document), ResultKind::edges, SelectionMode::edge,
                      [&](const SceneObject& o) { return find_open_edges(o.mesh); });
}

void grow_selection(Document& document) {
  step_selection(document, grown_vertices, grow_component_selection, grown_faces);
}

// When no object has anything left after the step, replace_with_region returns early, so a shrink
// that would leave nothing keeps the current selection.
void shrink_selection(Document& document) {
  step_selection(document, shrunk_vertices, shrink_component_selection, shrunk_faces);
}

bool run_selection_command(Document& document, std::uint8_t id) {
  // Both bounds are inclusive and rest on the order of CommandId: the selection commands must stay
  // together, with select_edge_loop first and shrink_selection last. An id in the range without a
  // case below changes nothing.
  if (id < static_cast<std::uint8_t>(CommandId::select_edge_loop) ||
      id > static_cast<std::uint8_t>(CommandId::shrink_selection)) {
    return false;
  }
  const CommandDescriptor* descriptor = find_command(id);
  if (descriptor == nullptr || !is_command_available(*descriptor, document, document.selection)) return false;
  // Comes after the checks, so a refused command leaves the undo step open. A command that is
  // accepted but finds nothing has still closed it.
  close_undo_step(document);
  const SelectionState before = clone_selection(document.selection);
  // Read once before the dispatch, so the mode tests within a case compare with the starting mode
  // and at most one of them runs.
  const SelectionMode mode = document.selection.mode;

  switch (static_cast<CommandId>(id)) {
    case CommandId::select_edge_loop:
      if (mode == SelectionMode::vertex) select_vertex_loop(document);
      if (mode == SelectionMode::edge) select_edge_loop(document);
      if (mode == SelectionMode::face) select_face_loop(document);
      break;
    case CommandId::select_edge_ring: select_edge_ring(document); break;
    case CommandId::select_boundary: select_boundary(document); break;
    case CommandId::select_connected:
      if (mode == SelectionMode::vertex) select_connected_vertices(document);
      if (mode == SelectionMode::edge) select_connected_edges(document);
      if (mode == SelectionMode::face) select_connected_faces(document);
      break;
    case CommandId::select_coplanar: select_coplanar_faces(document); break;
    case CommandId::select_hard_edges: select_hard_edges(document); break;
    case CommandId::select_open_edges: select_open_edges(document); break;
    case CommandId::grow_selection: grow_selection(document); break;
    case CommandId::shrink_selection: shrink_selection(document); break;
    default: break;
  }

  SelectionState& selection = document.selection;
  // Compared before the active object is filled in, so it sees the selection just as the walk left
  // it.
  const bool changed = selection != before;
  // replace_with_region clears the active object. A single remaining object is an unambiguous
  // choice; with several, none is made active.
  if (changed && !selection.active_object_id && selection.object_ids.size() == 1) {
    selection.active_object_id = *selection.object_ids.begin();
  }
  return changed;
}

}  // namespace rulka
