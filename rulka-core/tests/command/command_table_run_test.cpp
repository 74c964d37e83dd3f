// Every row of the command table run against a real document, in every
// selection mode the row accepts: each returns a status, leaves a sound
// document, and a committed change undoes to exactly the document before
// and redoes to exactly the document after.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/align_to_face.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/lathe_object.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/selection_commands.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;

// The box is object 0 and the block object 1 in table_document; code below relies on that order
// when it indexes model.objects.
const Uuid kBox = id_of(1);
const Uuid kBlock = id_of(2);

// What a command reported: failed, or succeeded with or without a change.
struct RunStatus {
  bool failed = false;
  bool changed = false;
};

// The test of outcome before changed keeps a failed outcome from being read, so a failure reports
// no change.
RunStatus status_of(const EditOutcome& outcome) { return {!outcome.has_value(), outcome && outcome->changed}; }

// The top face of a cube_mesh (z = size): corners 4..7 of its vertices.
const Face& face_with_corners_above(const Mesh& mesh, float z) {
  for (const Face& face : mesh.faces) {
    bool above = true;
    for (const Uuid& corner : face.vertex_ids) {
      // Only vertices belonging to the face's corners can rule it out, and a corner exactly at z
      // still counts as above.
      for (const Vertex& vertex : mesh.vertices) {
        if (vertex.id == corner && vertex.position.z < z) above = false;
      }
    }
    if (above) return face;
  }
  // When no face qualifies the first one stands in, so the mesh must have at least one face.
  return mesh.faces.front();
}

// Two unit cubes, the second overlapping the first's corner so a subtraction
// has something to cut; both selected in every mode, elements of the first.
Document table_document(SelectionMode mode) {
  SceneObject box = edit_test_object(kBox, "Box", 2.0f);
  SceneObject block = edit_test_object(kBlock, "Block", 1.0f);
  block.transform.position = {0.5f, 0.5f, 1.5f};
  // Starting above level zero gives the subdivision commands a level to work on.
  box.subdivision_level = 1;
  Document document = document_with_objects({box, block});
  // mesh and top refer into the document. The loops below change only face fields and the hidden
  // set, so both stay valid; adding objects or faces here would leave them dangling.
  const Mesh& mesh = document.model.objects[0].mesh;
  const Face& top = face_with_corners_above(mesh, 2.0f);
  // Something for the clear and unhide commands: materials, paint, a hidden face.
  for (Face& face : document.model.objects[0].mesh.faces) {
    // Materials 1 and 2 are used, so the fixture document must hold at least three materials.
    // Every face gets the first of them, and only the top face gets a paint grid.
    face.material_id = document.model.materials[1].id;
    if (face.id == top.id) face.paint_grid = StoredGrid{1, 1, 1, {document.model.materials[2].id}};
  }
  for (const Face& face : mesh.faces) {
    // The hidden face is the first one that is not the top, so the face selected below stays
    // visible.
    if (face.id != top.id) {
      document.model.objects[0].hidden_face_ids.insert(face.id);
      break;
    }
  }

  SelectionState selection;
  selection.mode = mode;
  // Both objects are selected with the box active in every mode; the switch then adds elements for
  // the modes that need them.
  selection.object_ids = {kBox, kBlock};
  selection.active_object_id = kBox;
  switch (mode) {
    case SelectionMode::vertex:
      selection.vertex_ids.insert(top.vertex_ids.begin(), top.vertex_ids.end());
      selection.active_vertex_id = top.vertex_ids[0];
      break;
    case SelectionMode::edge:
      for (const Edge& edge : mesh.edges) {
        // An edge belongs to the top when both its ends are top corners. The upright edges of the
        // cube have only one end there and are left out.
        const bool on_top = std::ranges::find(top.vertex_ids, edge.vertex_ids[0]) != top.vertex_ids.end() &&
                            std::ranges::find(top.vertex_ids, edge.vertex_ids[1]) != top.vertex_ids.end();
        if (on_top) selection.edge_ids.insert(edge.id);
      }
      // Taking the first element relies on the loop having found at least one edge. Which edge
      // becomes active follows the set's order, not the mesh's.
      selection.active_edge_id = *selection.edge_ids.begin();
      break;
    case SelectionMode::face:
    case SelectionMode::paint:
      selection.face_ids = {top.id};
      selection.active_face_id = top.id;
      break;
    // The remaining modes work on the object selection alone.
    default: break;
  }
  document.selection = selection;
  return document;
}

// The document's command for a row, as the interface calls it; nothing for
// rows whose handler is not in the tree.
std::optional<RunStatus> run_row(Document& document, CommandId id) {
  using C = CommandId;
  // Whole id ranges are dispatched by their byte value first, and only ids outside those ranges
  // reach the switch. Renumbering the commands would therefore send rows to the wrong handler
  // here.
  const auto byte = static_cast<std::uint8_t>(id);
  if (is_mesh_command(byte)) return status_of(run_mesh_command(document, byte));
  if (byte >= 20 && byte <= 28) {
    // Selection commands return a plain bool, so they cannot report a failure here. Comparing with
    // the earlier selection also counts a change that the return value does not mention.
    const SelectionState before = document.selection;
    const bool changed = run_selection_command(document, byte);
    return RunStatus{false, changed || document.selection != before};
  }
  if (byte >= 61 && byte <= 67) {
    const UvActionResult result = run_uv_action(document, uv_action::TransformFaceUvs{byte});
    return RunStatus{!result.has_value(), result && result->changed};
  }
  if (byte >= 70 && byte <= 74) {
    // The ids 70 to 74 map onto primitive kinds 0 to 4, so id 72 creates kind 2.
    const auto kind = static_cast<PrimitiveKind>(byte - 70);
    const auto result = create_primitive(document, kind, 12, 0.25f, {5, 0, 0});
    return RunStatus{!result.has_value(), result && result->changed};
  }
  // Runs a whole drag: begin, one apply, end. The drag is ended whether or not the apply
  // succeeded, and a drag that cannot begin counts as success without a change.
  auto gizmo = [&](TransformOperation operation) -> RunStatus {
    const std::optional<GizmoDrag> drag = begin_gizmo_drag(document, TransformCenter::selection);
    if (!drag) return {};
    const RunStatus status = status_of(apply_gizmo_drag(document, *drag, operation));
    end_gizmo_drag(document, *drag);
    return status;
  };
  switch (id) {
    case C::move: return gizmo({TransformOperation::Translate{{0.5f, 0, 0}}});
    case C::resize: return gizmo({TransformOperation::Scale{{1.5f, 1.5f, 1.5f}}});
    case C::rotate: return gizmo({TransformOperation::RotateAboutAxis{2, {0, 0, 1}, 0.5f}});
    case C::offset: return status_of(commit_offset(document, 0.5f, 1));
    case C::flatten: return status_of(commit_flatten(document, FlattenMode::z));
    case C::circlify: return status_of(commit_circlify(document, 1.0f, false, true));
    case C::push_pull: return status_of(commit_push_pull(document, 0.3f));
    case C::extrude: return status_of(commit_extrude(document, 0.5f, false));
    case C::inset: return status_of(commit_inset(document, 0.2f, true));
    case C::arc: return status_of(commit_arc(document, 4, 0.5f, 0));
    case C::cut: {
      // A cut across the top face, from the middle of one side to the next.
      const Uuid face = document.selection.face_ids.empty() ? Uuid{} : *document.selection.face_ids.begin();
      // The line x = 1 from y = 0 to y = 2 at height 2 divides the top of the 2-unit box into
      // halves.
      const std::vector<Vector3> points{{1, 0, 2}, {1, 2, 2}};
      return status_of(commit_tool_mesh_change(document, kBox, face, points));
    }
    case C::lathe: {
      const std::vector<Vector2> profile{{0.5f, 0}, {1, 1}, {0.5f, 2}};
      return status_of(create_lathe_array_object(document, profile, 12, 0, true, true));
    }
    case C::ruler:
      // A measurement only.
      measure_ruler_distance(document);
      return RunStatus{};
    case C::loop_cut: return status_of(commit_loop_cut(document, 0.5f, false));
    case C::edge_slide: return status_of(commit_edge_slide(document, 0.25f));
    case C::solidify: return status_of(commit_solidify(document, 0.1f));
    case C::array: return status_of(commit_array_copies(document, 3, ArrayOptions{}));
    case C::align_to_face:
      // Object 1 is the block, so the object id and the face id refer to the same object.
      return status_of(align_to_face(document, kBlock, document.model.objects[1].mesh.faces[0].id));
    case C::subdivision_preview: return status_of(cycle_subdivision_level(document));
    case C::freeze_subdivision: return status_of(freeze_subdivision(document));
    case C::hide_selected_faces: return status_of(hide_selected_faces(document));
    case C::unhide_faces: return status_of(unhide_faces(document));
    case C::separate:
      // Separate takes the faces of one object.
      document.selection.object_ids = {kBox};
      return status_of(separate_faces(document));
    case C::apply_material: return status_of(apply_material(document));
    case C::clear_material: return status_of(clear_material(document));
    case C::clear_paint: return status_of(clear_paint(document));
    case C::clear_appearance: return status_of(clear_appearance(document));
    case C::bevel: return status_of(commit_bevel(document, 0.1f, 2));
    case C::csg_subtract: {
      const auto result = csg_subtract(document);
      // Any other kind is a valid result that left the document alone, so it counts as neither a
      // failure nor a change.
      return RunStatus{!result.has_value(), result && result->kind == CsgSubtractStatusKind::committed};
    }
    case C::cut_through: {
      const auto result = cut_through(document);
      return RunStatus{!result.has_value(), result && result->kind == CutThroughOutcome::Kind::committed};
    }
    case C::duplicate: return status_of(duplicate_selection(document));
    case C::delete_selection: return status_of(delete_selection(document));
    case C::rotate_x_90:
    case C::rotate_y_90:
    // Subtracting 78 turns the id into an axis number: rotate_z_90 is 80 and gives 2.
    case C::rotate_z_90: return status_of(rotate_objects_90(document, static_cast<std::uint8_t>(byte - 78)));
    // An empty result tells the test that the row has no handler, which is different from a
    // command that ran and did nothing.
    default: return std::nullopt;
  }
}

// Ids are unique within the model, every face names existing vertices, the
// edge list is the faces' sides, the hierarchy is mutual, the selection
// names existing things, and the active material exists. (Hidden-face sets
// may keep ids of faces an edit removed: they only filter.)
::testing::AssertionResult is_sound_document(const Document& document, bool check_selection = true) {
  const ProjectModel& model = document.model;
  // All object ids are gathered before any links are checked, because a parent may stand later in
  // the list than its child.
  IdSet objects;
  for (const SceneObject& object : model.objects) {
    if (!objects.insert(object.id).second) return ::testing::AssertionFailure() << "object id twice";
  }
  for (const SceneObject& object : model.objects) {
    const Mesh& mesh = object.mesh;
    // The vertex and face sets start afresh for each object, so corners must be found in the
    // object's own mesh.
    IdSet vertices;
    for (const Vertex& vertex : mesh.vertices) vertices.insert(vertex.id);
    IdSet faces;
    for (const Face& face : mesh.faces) {
      if (!faces.insert(face.id).second) return ::testing::AssertionFailure() << object.name << ": face id twice";
      if (face.vertex_ids.size() < 3) return ::testing::AssertionFailure() << object.name << ": short face";
      for (const Uuid& corner : face.vertex_ids) {
        if (!vertices.contains(corner)) return ::testing::AssertionFailure() << object.name << ": loose corner";
      }
      // Texture coordinates are either absent altogether or given once per corner.
      if (!face.uvs.empty() && face.uvs.size() != face.vertex_ids.size()) {
        return ::testing::AssertionFailure() << object.name << ": uv count";
      }
    }
    if (auto edges = test::edges_match_faces(mesh, false); !edges) return edges << " in " << object.name;
    if (object.parent_id && !objects.contains(*object.parent_id)) {
      return ::testing::AssertionFailure() << object.name << ": missing parent";
    }
    for (const Uuid& child : object.children_ids) {
      // A child must exist and name this object as its parent. For the opposite direction, the
      // check above asks only that the parent exists.
      const SceneObject* found = find_object(model, child);
      if (found == nullptr || found->parent_id != object.id) {
        return ::testing::AssertionFailure() << object.name << ": child link";
      }
    }
    if (object.subdivision_level > 3) return ::testing::AssertionFailure() << object.name << ": level";
  }
  // A sound selection is one that sanitising leaves unchanged. Callers pass false for commands
  // that may rightly leave stale ids behind.
  if (check_selection && sanitize_selection(document.selection, model) != document.selection) {
    return ::testing::AssertionFailure() << "selection names missing elements";
  }
  if (document.active_material_id &&
      std::ranges::none_of(model.materials, [&](const Material& m) { return m.id == *document.active_material_id; })) {
    return ::testing::AssertionFailure() << "active material missing";
  }
  return ::testing::AssertionSuccess();
}

// Camera mode is left out, and a row with nothing else falls back to object mode. The result is
// never empty, so each row runs at least once.
std::vector<SelectionMode> modes_to_try(const CommandDescriptor& row) {
  std::vector<SelectionMode> modes;
  for (SelectionMode mode : row.modes) {
    if (mode != SelectionMode::camera) modes.push_back(mode);
  }
  if (modes.empty()) modes.push_back(SelectionMode::object);
  return modes;
}

// Each row and mode gets a fresh document, so no command sees the effects of another. Snapshots of
// the model taken before and after the command are what undo and redo are compared with.
TEST(CommandTableRun, EveryRowRunsAndKeepsTheDocumentSound) {
  std::set<std::string> missing;
  std::set<std::string> changed_somewhere;
  for (const CommandDescriptor& row : command_table()) {
    const std::string name(get_command_identifier(row.id));
    for (SelectionMode mode : modes_to_try(row)) {
      SCOPED_TRACE(name + " in mode " + std::to_string(static_cast<int>(mode)));
      // Multiplying by 16 gives each row and mode its own seed as long as mode values stay below
      // 16: row 5 in mode 3 uses 83. The seed is set before the document is built, so ids drawn
      // during building come from it too.
      ScopedSeededIds ids(static_cast<std::uint64_t>(row.id) * 16 + static_cast<std::uint64_t>(mode));
      Document document = table_document(mode);
      const ProjectModel before = document.model;
      const std::uint64_t revision = document.revision;
      const std::size_t steps = document.undo_stack.size();

      const std::optional<RunStatus> status = run_row(document, row.id);
      if (!status) {
        missing.insert(name);
        // Whether a handler exists depends on the id alone, so trying the other modes would tell
        // nothing new.
        break;
      }
      EXPECT_FALSE(status->failed);
      // Symmetrize gives the selection back exactly as it was, even ids the
      // mirror removed; the history sanitises it on undo and redo.
      const bool keeps_stale_selection =
          row.id >= CommandId::symmetrize_x && row.id <= CommandId::symmetrize_negative_z;
      EXPECT_TRUE(is_sound_document(document, !keeps_stale_selection));
      if (status->changed) changed_somewhere.insert(name);
      // A command may report a change that touches only the selection. The model then equals its
      // snapshot, no undo step may have been added, and there is nothing to take through undo and
      // redo.
      if (!status->changed || document.model == before) {
        // No model change records no history.
        EXPECT_EQ(document.undo_stack.size(), steps);
        continue;
      }
      EXPECT_GT(document.revision, revision);
      // Both are copies, since the undo loop below overwrites the document's own state. That loop
      // goes back to the earlier stack size, so a command may record more than one step.
      const ProjectModel after = document.model;
      const SelectionState selection_after = document.selection;
      while (document.undo_stack.size() > steps) ASSERT_TRUE(undo(document));
      EXPECT_EQ(document.model, before);
      // Here the selection is checked for every row, including symmetrize, because undo restores a
      // sanitised one.
      EXPECT_TRUE(is_sound_document(document));
      // Redo runs until it refuses. The document was new, so the only steps it can replay are
      // those just undone.
      while (redo(document)) {
      }
      EXPECT_EQ(document.model, after);
      // The recorded selection is sanitised before comparing because redo does the same; where it
      // was already sound this changes nothing.
      EXPECT_EQ(document.selection, sanitize_selection(selection_after, document.model));
    }
  }
  std::string missing_list;
  for (const std::string& name : missing) missing_list += name + " ";
  // Every row has a document command.
  EXPECT_TRUE(missing.empty()) << missing_list;
  // The property goes into the test report even when the list is empty and the test passes.
  RecordProperty("missing_handlers", missing_list);
  // The fixture gives most rows something to do.
  EXPECT_GE(changed_somewhere.size(), 65u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
