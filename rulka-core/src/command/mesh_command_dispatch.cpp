/*
 * Turns a raw command number into a call of the matching mesh handler. run_mesh_command tests in
 * order that the id is accepted by is_mesh_command, that it has a descriptor, and that the command
 * is available for the current selection; a failed test gives an unchanged outcome. After that it
 * closes the current undo step and dispatches. Both switches list the same ids, so a new command
 * has to be added to both.
 */
#include "rulka/core/command/mesh_command_dispatch.hpp"

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/connect_fill_bridge.hpp"
#include "rulka/core/command/merge_command.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

// The parameter is a raw byte, so a number that matches none of the labels reaches the default and
// is rejected here, before any lookup.
bool is_mesh_command(std::uint8_t id) {
  switch (static_cast<CommandId>(id)) {
    case CommandId::relax:
    case CommandId::subdivide:
    case CommandId::split_edge:
    case CommandId::merge:
    case CommandId::connect:
    case CommandId::fill:
    case CommandId::bridge:
    case CommandId::triangulate:
    case CommandId::flip_normals:
    case CommandId::recalculate_normals:
    case CommandId::weld_vertices:
    case CommandId::remove_degenerate_faces:
    case CommandId::fill_holes:
    case CommandId::cleanup_mesh:
    case CommandId::join:
    case CommandId::mirror_x:
    case CommandId::mirror_y:
    case CommandId::mirror_z:
    case CommandId::symmetrize_x:
    case CommandId::symmetrize_negative_x:
    case CommandId::symmetrize_y:
    case CommandId::symmetrize_negative_y:
    case CommandId::symmetrize_z:
    case CommandId::symmetrize_negative_z: return true;
    default: return false;
  }
}

EditOutcome run_mesh_command(Document& document, std::uint8_t id) {
  if (!is_mesh_command(id)) return unchanged_outcome();
  const CommandDescriptor* descriptor = find_command(id);
  // The null test has to stand first, because the availability check takes the descriptor by
  // dereferencing it.
  if (descriptor == nullptr || !is_command_available(*descriptor, document, document.selection)) {
    return unchanged_outcome();
  }
  // This comes after the tests, so a rejected command does not close the step in progress. A
  // handler may still return an unchanged outcome afterwards.
  close_undo_step(document);
  switch (static_cast<CommandId>(id)) {
    case CommandId::relax: return relax_vertices(document);
    case CommandId::subdivide: return subdivide_selection(document);
    case CommandId::split_edge: return split_selected_edges(document);
    case CommandId::merge: return merge_selection(document);
    case CommandId::connect: return connect_selected_vertices(document);
    case CommandId::fill: return smart_fill(document);
    case CommandId::bridge: return bridge_edge_loops(document);
    case CommandId::triangulate: return triangulate_selection(document);
    case CommandId::flip_normals: return flip_normals(document);
    case CommandId::recalculate_normals: return recalculate_normals(document);
    case CommandId::weld_vertices: return weld_vertices(document);
    case CommandId::remove_degenerate_faces: return remove_degenerate_faces_command(document);
    case CommandId::fill_holes: return fill_holes(document);
    case CommandId::cleanup_mesh: return cleanup_mesh(document);
    case CommandId::join: return join_objects(document);
    // The number is the axis, 0 to 2 for x to z. The last argument is world_space, so these
    // commands mirror in the object's own space.
    case CommandId::mirror_x: return mirror_objects(document, 0, false);
    case CommandId::mirror_y: return mirror_objects(document, 1, false);
    case CommandId::mirror_z: return mirror_objects(document, 2, false);
    // The first flag tells the two directions of an axis apart: symmetrize_y passes 1 and true,
    // symmetrize_negative_y passes 1 and false.
    case CommandId::symmetrize_x: return symmetrize_objects(document, 0, true, false);
    case CommandId::symmetrize_negative_x: return symmetrize_objects(document, 0, false, false);
    case CommandId::symmetrize_y: return symmetrize_objects(document, 1, true, false);
    case CommandId::symmetrize_negative_y: return symmetrize_objects(document, 1, false, false);
    case CommandId::symmetrize_z: return symmetrize_objects(document, 2, true, false);
    case CommandId::symmetrize_negative_z: return symmetrize_objects(document, 2, false, false);
    default:
      // The accepted ids and this switch must agree; a gap is our bug, shown
      // on the status line instead of taking the program down.
      return failed_outcome(CommandFailure{CommandFailureKind::internal_error});
  }
}

}  // namespace rulka
