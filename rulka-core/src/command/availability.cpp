/*
 * Decides whether each command can run on the present document and selection, and gives one reason
 * when it cannot. A single question and the full listing both go through `availability`, so they
 * follow the same rules: first the tests common to many commands, then a rule for the command at
 * hand. `SharedFacts` carries the results of document walks from one command to the next within a
 * listing; it has no way to notice a change, so it is made anew for each call. The listing then
 * sorts what is available by a fixed order table for the selection mode.
 */
#include "rulka/core/command/availability.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace {

using C = CommandId;
using M = SelectionMode;

bool is_selected(const SelectionState& selection, const SceneObject& object) {
  return selection.object_ids.contains(object.id);
}

// Whether a selected scene node (camera, light) has nothing to edit. The
// cheap field tests come before the id look-up.
bool selected_node_without_geometry(const Document& document, const SelectionState& selection) {
  for (const SceneObject& object : document.model.objects) {
    // A node is told by having components and no vertices. An object with components and a mesh
    // can still be edited, so it does not count, and one such bare node among many selected
    // objects is enough for true.
    if (object.components.has_value() && object.mesh.vertices.empty() && is_selected(selection, object)) {
      return true;
    }
  }
  return false;
}

// The plain meaning of "something is selected" in each mode. Object and scene modes want at least
// one selected object that is visible; the component modes look at their own id set without
// walking the document; camera mode has nothing to offer.
bool mode_rule(const Document& document, const SelectionState& selection) {
  switch (selection.mode) {
    case M::object:
    case M::scene:
      for (const SceneObject& object : document.model.objects) {
        if (object.is_visible && is_selected(selection, object)) return true;
      }
      return false;
    case M::vertex: return !selection.vertex_ids.empty();
    case M::edge: return !selection.edge_ids.empty();
    case M::face:
    case M::paint: return !selection.face_ids.empty();
    case M::camera: return false;
  }
  // Reached just for a value outside the enumerators, since each case above returns.
  return false;
}

// Counts the edge uses of the whole mesh on each call, so callers should try cheaper tests first.
bool has_open_edges(const Mesh& mesh) {
  IdSet open;
  collect_open_edge_ids(count_edge_face_uses(mesh.faces), edge_ids_by_key(mesh.edges), open);
  return !open.empty();
}

// In face mode either a face selection or a selected object with open edges will do; in object
// mode one selected object with faces is enough. The other modes fall through both branches and
// give false.
bool solidify_rule(const Document& document, const SelectionState& selection) {
  for (const SceneObject& object : document.model.objects) {
    if (!is_selected(selection, object)) continue;
    if (selection.mode == M::face) {
      // The order matters for cost: with faces selected, the left side settles it and the edge
      // count is skipped.
      if (!selection.face_ids.empty() || has_open_edges(object.mesh)) return true;
    } else if (selection.mode == M::object) {
      if (!object.mesh.faces.empty()) return true;
    }
  }
  return false;
}

enum class AppearanceTest { material, paint, either };

// Serves both as the question (which tests to make) and as the answer (which came out true).
struct AppearanceFound {
  bool material = false;
  bool paint = false;
};

// Faces in scope: all faces in object mode; the selected ones in face mode;
// in paint mode the selected ones, or all when none is selected. One walk
// answers every test it is asked for (`wanted`), stopping when all are
// found or, with `stop_at_any`, at the first; the face's own fields are read
// before the id look-up, which most faces then skip.
AppearanceFound appearance_in_scope(const Document& document, const SelectionState& selection, AppearanceFound wanted,
                                    bool stop_at_any = false) {
  AppearanceFound found;
  // An empty face selection in paint mode means the whole of each selected object, whereas in face
  // mode it means no face at all.
  const bool all_faces = selection.mode == M::object || (selection.mode == M::paint && selection.face_ids.empty());
  const bool selected_faces = selection.mode == M::face || selection.mode == M::paint;
  if (!all_faces && !selected_faces) return found;
  for (const SceneObject& object : document.model.objects) {
    if (!is_selected(selection, object)) continue;
    for (const Face& face : object.mesh.faces) {
      // A test that has already succeeded is not made again, so once a material is found, faces
      // that carry nothing but a material are passed over without an id look-up.
      const bool material = wanted.material && !found.material && face.material_id.has_value();
      const bool paint = wanted.paint && !found.paint && face.paint_grid.has_value();
      if (!material && !paint) continue;
      if (!all_faces && !selection.face_ids.contains(face.id)) continue;
      found.material = found.material || material;
      found.paint = found.paint || paint;
      // Wanting both, with a material on the first face and paint on the fifth, the walk ends at
      // the fifth; with `stop_at_any` it ends at the first.
      if (stop_at_any || (found.material == wanted.material && found.paint == wanted.paint)) return found;
    }
  }
  return found;
}

// Facts several rows share, worked out at most once per listing.
struct SharedFacts {
  bool one_walk_for_appearance = false;  // a listing asks all three appearance rows
  std::optional<bool> node_without_geometry;
  std::optional<AppearanceFound> appearance;  // both tests, when filled
};

// In a listing the first appearance question walks for both tests and stores the pair, which the
// other two then read. A single question walks for its own test alone, which can end sooner.
bool some_face_in_scope_has(const Document& document, const SelectionState& selection, AppearanceTest test,
                            SharedFacts& facts) {
  if (facts.one_walk_for_appearance && !facts.appearance) {
    facts.appearance = appearance_in_scope(document, selection, AppearanceFound{true, true});
  }
  if (facts.appearance) {
    switch (test) {
      case AppearanceTest::material: return facts.appearance->material;
      case AppearanceTest::paint: return facts.appearance->paint;
      case AppearanceTest::either: return facts.appearance->material || facts.appearance->paint;
    }
  }
  // Reached when no shared answer is held, that is, for a single question.
  switch (test) {
    case AppearanceTest::material:
      return appearance_in_scope(document, selection, AppearanceFound{true, false}).material;
    case AppearanceTest::paint: return appearance_in_scope(document, selection, AppearanceFound{false, true}).paint;
    case AppearanceTest::either: {
      const AppearanceFound found = appearance_in_scope(document, selection, AppearanceFound{true, true}, true);
      return found.material || found.paint;
    }
  }
  return false;
}

// Both chosen vertices must belong to selected objects. With two ids chosen and one of them in an
// object that is not selected, `found` ends at 1 and the ruler is refused.
bool ruler_rule(const Document& document, const SelectionState& selection) {
  if (selection.mode != M::vertex || selection.vertex_ids.size() != 2) return false;
  std::size_t found = 0;
  for (const SceneObject& object : document.model.objects) {
    if (!is_selected(selection, object)) continue;
    for (const Vertex& vertex : object.mesh.vertices) {
      if (selection.vertex_ids.contains(vertex.id)) ++found;
    }
  }
  return found == 2;
}

// A selected face counts when its object is selected as well, so a non-empty face set alone is not
// enough.
bool hide_faces_rule(const Document& document, const SelectionState& selection) {
  if (selection.mode != M::face || selection.face_ids.empty() || selection.object_ids.empty()) return false;
  for (const SceneObject& object : document.model.objects) {
    if (!is_selected(selection, object)) continue;
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) return true;
    }
  }
  return false;
}

// Asks for no selected faces: a selected object with something hidden is enough.
bool unhide_faces_rule(const Document& document, const SelectionState& selection) {
  if (selection.mode != M::face || selection.object_ids.empty()) return false;
  for (const SceneObject& object : document.model.objects) {
    if (is_selected(selection, object) && !object.hidden_face_ids.empty()) return true;
  }
  return false;
}

// One selected object with a subdivision level other than 0 suffices, even when the rest have
// nothing to freeze.
bool freeze_rule(const Document& document, const SelectionState& selection) {
  if ((selection.mode != M::object && selection.mode != M::scene) || selection.object_ids.empty()) return false;
  for (const SceneObject& object : document.model.objects) {
    if (is_selected(selection, object) && object.subdivision_level != 0) return true;
  }
  return false;
}

// clang-format off
constexpr std::array kToolOrder = {C::move,    C::offset, C::align_to_face, C::flatten,  C::circlify,
                                   C::push_pull, C::extrude, C::inset,       C::arc,      C::cut,
                                   C::lathe,   C::loop_cut, C::edge_slide,  C::bevel};

// A command's index here is its rank in the list for object mode, so moving an entry moves its
// row. The table does not decide what is available: a command left out is still listed when its
// rule passes, after those that are in.
constexpr std::array kObjectOrder = {
    C::create_box,     C::create_cylinder,  C::create_sphere,        C::create_capsule,
    C::create_torus,   C::duplicate,        C::array,                C::subdivide,
    C::subdivision_preview, C::freeze_subdivision, C::delete_selection, C::apply_material,
    C::clear_material, C::clear_paint,      C::clear_appearance,     C::join,
    C::csg_subtract,   C::symmetrize_x,     C::symmetrize_negative_x, C::symmetrize_y,
    C::symmetrize_negative_y, C::symmetrize_z, C::symmetrize_negative_z, C::weld_vertices,
    C::remove_degenerate_faces, C::fill_holes, C::cleanup_mesh,      C::recalculate_normals};

constexpr std::array kVertexOrder = {
    C::ruler,         C::relax,        C::subdivision_preview, C::select_edge_loop, C::merge,
    C::connect,       C::weld_vertices, C::symmetrize_x,       C::symmetrize_negative_x, C::symmetrize_y,
    C::symmetrize_negative_y, C::symmetrize_z, C::symmetrize_negative_z, C::select_connected, C::grow_selection,
    C::shrink_selection, C::fill,       C::rotate_uv_90,        C::flip_u,           C::flip_v,
    C::reset_uv,      C::fit_uv_to_face, C::copy_uv,            C::paste_uv,         C::create_box,
    C::create_cylinder, C::create_sphere, C::create_capsule,    C::create_torus};

constexpr std::array kEdgeOrder = {
    C::split_edge,     C::subdivision_preview, C::select_edge_loop, C::select_edge_ring, C::select_connected,
    C::select_hard_edges, C::select_open_edges, C::grow_selection, C::shrink_selection, C::extrude,
    C::bridge,         C::merge,          C::symmetrize_x,      C::symmetrize_negative_x, C::symmetrize_y,
    C::symmetrize_negative_y, C::symmetrize_z, C::symmetrize_negative_z, C::fill,       C::fill_holes,
    C::rotate_uv_90,   C::flip_u,         C::flip_v,            C::reset_uv,         C::fit_uv_to_face,
    C::copy_uv,        C::paste_uv,       C::delete_selection,  C::create_box,       C::create_cylinder,
    C::create_sphere,  C::create_capsule, C::create_torus};

constexpr std::array kFaceOrder = {
    C::cut_through,    C::relax,          C::subdivide,         C::subdivision_preview, C::select_edge_loop,
    C::select_boundary, C::select_connected, C::select_coplanar, C::grow_selection,   C::shrink_selection,
    C::merge,          C::separate,       C::array,             C::solidify,         C::symmetrize_x,
    C::symmetrize_negative_x, C::symmetrize_y, C::symmetrize_negative_y, C::symmetrize_z, C::symmetrize_negative_z,
    C::apply_material, C::clear_material, C::clear_paint,       C::clear_appearance, C::rotate_uv_90,
    C::flip_u,         C::flip_v,         C::reset_uv,          C::fit_uv_to_face,   C::copy_uv,
    C::paste_uv,       C::triangulate,    C::delete_selection,  C::flip_normals,     C::remove_degenerate_faces,
    C::recalculate_normals, C::create_box, C::create_cylinder,  C::create_sphere,    C::create_capsule,
    C::create_torus};

constexpr std::array kPaintOrder = {
    C::subdivision_preview, C::apply_material, C::clear_material, C::clear_paint,   C::clear_appearance,
    C::rotate_uv_90,   C::flip_u,         C::flip_v,            C::reset_uv,         C::fit_uv_to_face,
    C::copy_uv,        C::paste_uv,       C::create_box,        C::create_cylinder,  C::create_sphere,
    C::create_capsule, C::create_torus,   C::delete_selection};
// clang-format on

constexpr std::array kCameraSceneOrder = {C::create_box,         C::create_cylinder, C::create_sphere,
                                          C::create_capsule,     C::create_torus,    C::subdivision_preview,
                                          C::freeze_subdivision, C::delete_selection};

// Fixes the length of each table at compile time, so an entry dropped or added by accident stops
// the build. A deliberate change to a table has to change its number here too.
static_assert(kObjectOrder.size() == 28 && kVertexOrder.size() == 29 && kEdgeOrder.size() == 33 &&
              kFaceOrder.size() == 41 && kPaintOrder.size() == 18 && kCameraSceneOrder.size() == 8);

// The span looks into the constant tables above, which live as long as the program, so it may be
// kept. Camera and scene modes share one table.
std::span<const CommandId> command_order(SelectionMode mode) {
  switch (mode) {
    case M::object: return kObjectOrder;
    case M::vertex: return kVertexOrder;
    case M::edge: return kEdgeOrder;
    case M::face: return kFaceOrder;
    case M::paint: return kPaintOrder;
    case M::camera:
    case M::scene: return kCameraSceneOrder;
  }
  return {};
}

// Gives `missing` for an absent command; for that to sort last it has to exceed every index in the
// table, as 900 does for tables of at most 41 entries.
std::size_t position_in(std::span<const CommandId> order, CommandId id, std::size_t missing) {
  const auto found = std::find(order.begin(), order.end(), id);
  return found == order.end() ? missing : static_cast<std::size_t>(found - order.begin());
}

// Puts all tools before all one-shot commands. Bevel as a tool gets 13 and a tool outside its
// table 900; a one-shot command at index 6 gets 1006 and one outside its mode's table 1900. The
// two ranges stay apart as long as the tables keep well under 900 entries.
std::size_t display_key(const CommandDescriptor& descriptor, SelectionMode mode) {
  if (!descriptor.one_shot) return position_in(kToolOrder, descriptor.id, 900);
  return 1000 + position_in(command_order(mode), descriptor.id, 900);
}

using U = Unavailability;

U unless(bool passes, U refusal) { return passes ? U::none : refusal; }

U nothing_selected_unless(bool passes) { return unless(passes, U::nothing_selected); }

// The checks run in a fixed order and the first that fails gives the reason, so moving one changes
// what is reported even where the command stays unavailable.
U availability(const CommandDescriptor& descriptor, const Document& document, const SelectionState& selection,
               SharedFacts& facts) {
  const auto raw_id = static_cast<int>(descriptor.id);
  // The range is over the numeric values of `CommandId`, so renumbering or inserting enumerators
  // shifts which commands this covers. With no objects or nothing selected the walk is skipped,
  // and a later check gives the reason instead.
  if (descriptor.needs_selection && !document.model.objects.empty() && !selection.object_ids.empty() && raw_id >= 2 &&
      raw_id <= 74) {
    // The walk does not depend on the command, so its answer is kept for the remaining rows of a
    // listing.
    if (!facts.node_without_geometry) facts.node_without_geometry = selected_node_without_geometry(document, selection);
    if (*facts.node_without_geometry) return U::no_geometry;
  }
  // Stands before the mode check, so these two give this answer in whatever mode the selection is,
  // and do not appear in the listing.
  if (descriptor.id == C::resize || descriptor.id == C::rotate) return U::in_gizmo;
  if (!command_accepts_mode(descriptor, selection.mode)) return U::wrong_mode;

  const M mode = selection.mode;
  // From here on the mode is one the command accepts; the cases below add what the command needs
  // beyond that.
  switch (descriptor.id) {
    case C::move:
      // In the component modes a selected object is enough, with no vertex, edge or face picked
      // yet. The other modes fall back on the usual rule.
      if ((mode == M::vertex || mode == M::edge || mode == M::face) && !selection.object_ids.empty()) return U::none;
      return nothing_selected_unless(mode_rule(document, selection));
    case C::align_to_face:
      // The presence test has to come first, as the right side reads the optional's value. The
      // active face must also be among the selected faces, since those are the ones
      // `align_to_face` moves.
      return unless(selection.active_face_id.has_value() && selection.face_ids.contains(*selection.active_face_id),
                    U::command_rule);
    case C::freeze_subdivision: return unless(freeze_rule(document, selection), U::command_rule);
    case C::ruler: return unless(ruler_rule(document, selection), U::command_rule);
    case C::hide_selected_faces: return unless(hide_faces_rule(document, selection), U::command_rule);
    case C::unhide_faces: return unless(unhide_faces_rule(document, selection), U::command_rule);
    case C::merge:
      // A single vertex has nothing to merge with. In the other modes any selection that satisfies
      // `mode_rule` will do.
      if (mode == M::vertex) return unless(selection.vertex_ids.size() >= 2, U::command_rule);
      return nothing_selected_unless(mode_rule(document, selection));
    case C::connect:
      // Exactly two vertices and exactly one object: a third vertex or a second selected object
      // refuses it.
      return unless(mode == M::vertex && selection.object_ids.size() == 1 && selection.vertex_ids.size() == 2,
                    U::command_rule);
    case C::solidify: return unless(solidify_rule(document, selection), U::command_rule);
    case C::apply_material:
      if (mode == M::paint) {
        // Selected objects without selected faces pass too, in line with paint mode taking an
        // empty face selection as all faces.
        return nothing_selected_unless(!selection.face_ids.empty() || !selection.object_ids.empty());
      }
      return nothing_selected_unless(mode_rule(document, selection));
    case C::clear_material:
      return unless(some_face_in_scope_has(document, selection, AppearanceTest::material, facts), U::command_rule);
    case C::clear_paint:
      return unless(some_face_in_scope_has(document, selection, AppearanceTest::paint, facts), U::command_rule);
    case C::clear_appearance:
      return unless(some_face_in_scope_has(document, selection, AppearanceTest::either, facts), U::command_rule);
    // Neither one object nor three will do: the command wants exactly two.
    case C::csg_subtract: return unless(mode == M::object && selection.object_ids.size() == 2, U::command_rule);
    // A command that needs no selection passes here without `mode_rule` being run.
    default: return nothing_selected_unless(!descriptor.needs_selection || mode_rule(document, selection));
  }
}

}  // namespace

// Starts with empty facts and the combined appearance walk switched off, because one command asks
// at most one appearance question and a narrower walk answers it.
Unavailability command_unavailability(const CommandDescriptor& descriptor, const Document& document,
                                      const SelectionState& selection) {
  SharedFacts facts;
  return availability(descriptor, document, selection, facts);
}

bool is_command_available(const CommandDescriptor& descriptor, const Document& document,
                          const SelectionState& selection) {
  return command_unavailability(descriptor, document, selection) == Unavailability::none;
}

// The rows are pointers to the command table's own entries, not copies, in display order for the
// selection's mode.
std::vector<const CommandDescriptor*> list_available_commands(const Document& document,
                                                              const SelectionState& selection) {
  std::vector<const CommandDescriptor*> rows;
  SharedFacts facts;
  // Set before the loop, so that the first appearance question already fills the shared answer for
  // all three clearing commands.
  facts.one_walk_for_appearance = true;
  for (const CommandDescriptor& descriptor : command_table()) {
    if (availability(descriptor, document, selection, facts) == U::none) rows.push_back(&descriptor);
  }
  // Commands missing from their table share one key, 900 or 1900, and the stable sort keeps those
  // in the order of the command table.
  std::stable_sort(rows.begin(), rows.end(), [&](const CommandDescriptor* a, const CommandDescriptor* b) {
    return display_key(*a, selection.mode) < display_key(*b, selection.mode);
  });
  return rows;
}

}  // namespace rulka
