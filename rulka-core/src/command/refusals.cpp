/*
 * Chooses the id of the message that explains why a command could not run or had no effect. The
 * entry point at the end finds the command's row, asks for its unavailability against the current
 * document and selection, and passes each reason to the helper that knows its details. A command
 * that turns out to be available is taken to have run without changing anything, and its answer
 * depends on the command, the mode and the amount. The document is only read.
 */
#include "rulka/core/command/refusals.hpp"

#include <cmath>
#include <cstdint>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace {

using C = CommandId;
using M = SelectionMode;

constexpr CommandRefusal plain(const char* id) { return CommandRefusal{id, false}; }
constexpr CommandRefusal named(const char* id) { return CommandRefusal{id, true}; }

// The modes among object, vertex, edge and face that a row accepts, as bits
// 1, 2, 4 and 8.
std::uint8_t component_modes(const CommandDescriptor& row) {
  // Paint, scene and camera set no bit, so a row that accepts face and paint still yields 8. A
  // repeated mode does no harm, as the bits are combined with or.
  std::uint8_t bits = 0;
  for (const SelectionMode mode : row.modes) {
    switch (mode) {
      case M::object: bits |= 1; break;
      case M::vertex: bits |= 2; break;
      case M::edge: bits |= 4; break;
      case M::face: bits |= 8; break;
      default: break;
    }
  }
  return bits;
}

// A command run in a mode it does not accept: where it works.
CommandRefusal wrong_mode(const CommandDescriptor& row) {
  // Each label is a set of modes: object and edge give 1 | 4 = 5. Sets without a text of their
  // own, such as 1 | 2 | 4 or no bits at all, reach the default.
  switch (component_modes(row)) {
    case 1: return named("command-works-on-objects");
    case 2: return named("command-works-on-vertices");
    case 4: return named("command-works-on-edges");
    case 8: return named("command-works-on-faces");
    case 1 | 2: return named("command-works-on-objects-or-vertices");
    case 1 | 4: return named("command-works-on-objects-or-edges");
    case 1 | 8: return named("command-works-on-objects-or-faces");
    case 2 | 4: return named("command-works-on-vertices-or-edges");
    case 2 | 8: return named("command-works-on-vertices-or-faces");
    case 4 | 8: return named("command-works-on-edges-or-faces");
    case 2 | 4 | 8: return named("command-works-on-components");
    case 1 | 4 | 8: return named("command-works-on-objects-edges-or-faces");
    default: return named("command-works-in-other-modes");
  }
}

// Nothing of the mode is selected.
CommandRefusal nothing_selected(const Document& document, CommandId id) {
  const SelectionState& selection = document.selection;
  // Answered before the mode is looked at, since this command's need is more specific than that of
  // the mode.
  if (id == C::cut_through) return plain("cut-through-needs-one-face");
  switch (selection.mode) {
    case M::vertex: return named("command-needs-vertices");
    case M::edge: return named("command-needs-edges");
    case M::face:
    case M::paint: return named("command-needs-faces");
    case M::object:
    case M::scene:
    case M::camera: break;
  }
  // Object ids can be present while the selection still counts as empty for the command; the
  // second text covers that case and asks for a visible object.
  return named(selection.object_ids.empty() ? "command-needs-object" : "command-needs-visible-object");
}

// The command's own availability rule said no.
CommandRefusal rule_refusal(const Document& document, CommandId id) {
  const M mode = document.selection.mode;
  switch (id) {
    case C::align_to_face: return plain("align-to-face-needs-active-face");
    case C::freeze_subdivision: return plain("freeze-needs-subdivision");
    case C::ruler: return plain("ruler-needs-two-vertices");
    case C::hide_selected_faces: return plain("hide-faces-needs-faces");
    case C::unhide_faces: return plain("unhide-faces-none-hidden");
    case C::merge: return plain("merge-needs-two-vertices");
    case C::connect: return plain("connect-needs-two-vertices");
    // In face mode the faces are not what is lacking, so the text names the open border; in other
    // modes it asks for faces.
    case C::solidify: return plain(mode == M::face ? "solidify-needs-open-border" : "solidify-needs-faces");
    case C::clear_material: return plain("clear-material-nothing");
    case C::clear_paint: return plain("clear-paint-nothing");
    case C::clear_appearance: return plain("clear-appearance-nothing");
    case C::csg_subtract: return plain("csg-needs-two-objects");
    default: return plain(kUnexplainedRefusal);
  }
}

// Whether some selected edge of a selected object has faces on both sides.
bool selected_edge_with_two_faces(const Document& document) {
  // Collects the open edges of each selected object from its face use counts, then looks for a
  // selected edge that is not among them. On a closed cube two faces share each edge, so any
  // selected edge gives true.
  const SelectionState& selection = document.selection;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    IdSet open;
    collect_open_edge_ids(count_edge_face_uses(object.mesh.faces), edge_ids_by_key(object.mesh.edges), open);
    for (const Edge& edge : object.mesh.edges) {
      if (selection.edge_ids.contains(edge.id) && !open.contains(edge.id)) return true;
    }
  }
  return false;
}

// No amount at all is not too small: it means the command was run without one. NaN, infinities and
// magnitudes up to 1e-6 are, so 0 gives true and -0.5 gives false.
bool amount_too_small(std::optional<float> amount) {
  return amount && !(std::isfinite(*amount) && std::fabs(*amount) > 1e-6f);
}

// An available command that changed nothing: what it needs that the
// selection lacks. Commands that act on any selection they are available
// for end at the default.
CommandRefusal nothing_to_do(const Document& document, CommandId id, std::optional<float> amount) {
  const M mode = document.selection.mode;
  // Comes before the switch, because an amount that cannot have an effect explains the result
  // whatever the command is.
  if (amount_too_small(amount)) return named("tool-needs-amount");
  switch (id) {
    case C::flatten: return plain("flatten-already-flat");
    case C::relax: return plain("relax-nothing");
    case C::circlify: return plain("circlify-needs-loop");
    case C::extrude:
      // Only edge mode has a text of its own here. Other modes, and edges that are all open, break
      // out to the unexplained refusal.
      if (mode == M::edge && selected_edge_with_two_faces(document)) return plain("extrude-needs-open-edges");
      break;
    case C::inset: return plain("inset-nothing");
    case C::arc: return plain("arc-nothing");
    case C::loop_cut:
      // A null result means the selection itself has no issue to report, and the general answer is
      // used; otherwise the returned text id is passed on as it is.
      if (const char* issue = loop_cut_selection_issue(document)) return plain(issue);
      break;
    case C::edge_slide: return plain("edge-slide-nothing");
    case C::array: return plain("array-nothing");
    // Vertex mode has no line here: the need for two vertices is reported through rule_refusal,
    // when the command is unavailable.
    case C::merge:
      if (mode == M::face) return plain("merge-needs-two-faces");
      if (mode == M::edge) return plain("merge-edges-nothing");
      break;
    case C::connect: return plain("connect-needs-shared-face");
    case C::fill: return plain("fill-needs-open-border");
    case C::bridge: return plain("bridge-needs-two");
    case C::triangulate: return plain("triangulate-nothing");
    case C::recalculate_normals: return plain("recalculate-normals-nothing");
    case C::weld_vertices: return plain("weld-nothing");
    case C::remove_degenerate_faces: return plain("remove-degenerates-nothing");
    case C::fill_holes: return plain(mode == M::edge ? "fill-holes-needs-open-edges" : "fill-holes-nothing");
    case C::cleanup_mesh: return plain("cleanup-nothing");
    case C::separate: return plain("separate-needs-part");
    case C::join: return plain("join-needs-two-objects");
    case C::symmetrize_x:
    case C::symmetrize_negative_x:
    case C::symmetrize_y:
    case C::symmetrize_negative_y:
    case C::symmetrize_z:
    case C::symmetrize_negative_z: return plain("symmetrize-nothing");
    case C::apply_material:
      // The document's state picks the text: without an active material there was nothing to
      // apply, while with one the edit made no difference. Pasting UVs below tells an empty
      // clipboard from faces that do not match in the same way.
      return plain(document.active_material_id ? "apply-material-nothing" : "apply-material-needs-material");
    case C::rotate_uv_90:
    case C::flip_u:
    case C::flip_v:
    case C::reset_uv:
    case C::fit_uv_to_face: return plain("uv-faces-unchanged");
    case C::copy_uv: return plain("uv-copy-needs-face");
    case C::paste_uv: return plain(document.uv_clipboard ? "uv-paste-needs-matching-faces" : "uv-paste-needs-copy");
    case C::select_edge_loop: return plain("select-loop-nothing");
    case C::select_edge_ring: return plain("select-ring-nothing");
    case C::select_boundary: return plain("select-boundary-nothing");
    case C::select_connected: return plain("select-connected-nothing");
    case C::select_coplanar: return plain("select-coplanar-nothing");
    case C::select_hard_edges: return plain("select-hard-edges-none");
    case C::select_open_edges: return plain("select-open-edges-none");
    case C::grow_selection: return plain("grow-selection-nothing");
    case C::shrink_selection: return plain("shrink-selection-nothing");
    case C::delete_selection:
      // Other modes have no specific reason and take the general answer.
      if (mode == M::edge) return plain("delete-edges-nothing");
      break;
    default: break;
  }
  return named(kUnexplainedRefusal);
}

}  // namespace

// The amount matters only when the command is available; the other reasons are settled without it.
CommandRefusal command_refusal(const Document& document, CommandId id, std::optional<float> amount) {
  const CommandDescriptor* row = find_command(id);
  // An id without a row has no modes or rules to explain, so it gets the general answer.
  if (row == nullptr) return named(kUnexplainedRefusal);
  switch (command_unavailability(*row, document, document.selection)) {
    // No unavailability means the command could run, so what remains to explain is why it changed
    // nothing.
    case Unavailability::none: return nothing_to_do(document, id, amount);
    case Unavailability::no_geometry: return plain("command-needs-geometry");
    case Unavailability::in_gizmo: return plain("transform-size-rotate-in-gizmo");
    case Unavailability::wrong_mode: return wrong_mode(*row);
    case Unavailability::nothing_selected: return nothing_selected(document, id);
    case Unavailability::command_rule: return rule_refusal(document, id);
  }
  // Reached only for a value that none of the cases above lists.
  return named(kUnexplainedRefusal);
}

}  // namespace rulka
