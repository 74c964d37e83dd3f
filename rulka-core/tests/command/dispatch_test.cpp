/*
 * Runs mesh commands by their number against small fixture documents and checks what comes back
 * and what is left behind. A test builds a document with a selection, calls run_mesh_command, then
 * looks at the model, the undo stack and the coalescing key. A command that does not apply still
 * returns a value, marked unchanged, and leaves those three alone. One that applies adds a single
 * undo entry of its own. The failure texts are checked apart from any document.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "command_fixtures.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

TEST(MeshCommandDispatch, RefusedIdsLeaveTheDocumentAlone) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  // The whole cube is selected in face mode, so the ids below are not turned down for want of a
  // selection.
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(document.model.objects[0]));
  // A key is planted here so that a refused command that cleared it would show up at the end.
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  const ProjectModel before = document.model;
  for (int id : {45, 36, 33, 200, 77}) {
    const EditOutcome outcome = run_mesh_command(document, static_cast<std::uint8_t>(id));
    // Being refused is not an error: the outcome holds a value whose changed flag is false.
    ASSERT_TRUE(outcome.has_value()) << id;
    EXPECT_FALSE(outcome->changed) << id;
  }
  EXPECT_EQ(document.model, before);
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::gizmo_drag());
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(MeshCommandDispatch, UnavailableMergeKeepsTheKeyAndAvailableMergeIsItsOwnStep) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const SceneObject& cube = document.model.objects[0];
  // A single vertex has nothing to merge with, so command 31 reports no change.
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {cube.mesh.vertices[0].id});
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  ASSERT_EQ(run_mesh_command(document, 31), unchanged_outcome());
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::gizmo_drag());

  // A coalescing step first, then the merge: two entries, not one.
  Transform moved = cube.transform;
  moved.position.x = 3;
  // This uses the same key that the document already holds, but the undo stack is empty, so the
  // commit has to create an entry.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransform{id_of(1), moved}, CoalescingKey::gizmo_drag()));
  ASSERT_EQ(document.undo_stack.size(), 1u);
  // The vertex ids are unchanged by the transform edit, so adding the second one makes a pair that
  // can be merged.
  document.selection.vertex_ids.insert(document.model.objects[0].mesh.vertices[1].id);
  ASSERT_EQ(run_mesh_command(document, 31), changed_outcome());
  EXPECT_EQ(document.undo_stack.size(), 2u);
  // With the key gone, a later gizmo step cannot join the merge's undo entry.
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  // The cube starts with 8 vertices, and merging two of them into one leaves 7.
  EXPECT_EQ(document.model.objects[0].mesh.vertices.size(), 7u);
}

TEST(MeshCommandDispatch, FailureTexts) {
  EXPECT_EQ(command_failure_text(CommandFailure{CommandFailureKind::internal_error}),
            "internal error: entered unreachable code: mesh command validated above");
  // An EditError converts to a CommandFailure and carries its object id along, which the text must
  // then mention.
  const CommandFailure missing = EditError{id_of(7)};
  EXPECT_EQ(missing.kind, CommandFailureKind::missing_object);
  EXPECT_NE(command_failure_text(missing).find(to_string(id_of(7))), std::string::npos);
}

// Every mesh command that changes its fixture: one undo gives back the model
// exactly, and one redo the changed one.
TEST(MeshCommandDispatch, OneUndoRestoresEachCommand) {
  // A row holds a function that builds the document, not a document, so a command starts from a
  // new fixture and sees no edits of earlier rows.
  struct Case {
    int id;
    std::function<Document()> make;
  };
  // The returned lambda outlives this call, so it captures mode and pick by value. The pick runs
  // after the document is built because it needs the ids of that document's own cube.
  const auto cube_in = [](SelectionMode mode, auto pick) {
    return [mode, pick] {
      Document document = document_with_objects({edit_test_object(id_of(1), "Cube", 2.0f)});
      const SceneObject& cube = document.model.objects[0];
      document.selection = pick(mode, cube);
      return document;
    };
  };
  const auto all_of = [](SelectionMode mode, const SceneObject& cube) {
    return selection_of(mode, {cube.id}, vertex_ids_of(cube), edge_ids_of(cube), face_ids_of(cube));
  };
  const auto two_faces = [](SelectionMode mode, const SceneObject& cube) {
    const auto [a, b] = adjacent_face_pair(cube);
    return selection_of(mode, {cube.id}, {}, {}, {a, b});
  };
  // The selection carries the object and its edges in either mode, so the two rows for command 43
  // differ in the mode alone.
  const auto open_box = [](SelectionMode mode) {
    return [mode] {
      Document document = document_with_objects({open_box_object(id_of(1), "Box")});
      document.selection = selection_of(mode, {id_of(1)}, {}, edge_ids_of(document.model.objects[0]));
      return document;
    };
  };
  const auto sheet = [] {
    Document document = document_with_objects({split_sheet_object(id_of(1), "Sheet")});
    document.selection = selection_of(SelectionMode::object, {id_of(1)});
    return document;
  };
  const auto two_cubes = [] {
    SceneObject second = edit_test_object(id_of(2), "Other");
    second.transform.position = {5, 0, 0};
    Document document = document_with_objects({edit_test_object(id_of(1), "Cube"), second});
    document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
    return document;
  };
  const std::vector<Case> cases = {
      {6, cube_in(SelectionMode::face, two_faces)},
      {15, cube_in(SelectionMode::face, two_faces)},
      {15, cube_in(SelectionMode::object, all_of)},
      {19, cube_in(SelectionMode::edge, all_of)},
      {31, cube_in(SelectionMode::face, two_faces)},
      {32, cube_in(SelectionMode::vertex,
                   [](SelectionMode mode, const SceneObject& cube) {
                     // Corners 0 and 2 of a four-sided face lie opposite each other, with no side
                     // of the face between them.
                     const Face& face = cube.mesh.faces[0];
                     return selection_of(mode, {cube.id}, {face.vertex_ids[0], face.vertex_ids[2]});
                   })},
      {38, cube_in(SelectionMode::face, all_of)},
      {39, cube_in(SelectionMode::face, two_faces)},
      {41, sheet},
      {43, open_box(SelectionMode::object)},
      {43, open_box(SelectionMode::edge)},
      {46, two_cubes},
      {47, cube_in(SelectionMode::object, all_of)},
      {49, cube_in(SelectionMode::object, all_of)},
      {50, cube_in(SelectionMode::object, all_of)},
      {55, cube_in(SelectionMode::object, all_of)},
  };
  for (const Case& c : cases) {
    Document document = c.make();
    const ProjectModel before = document.model;
    const EditOutcome outcome = run_mesh_command(document, static_cast<std::uint8_t>(c.id));
    ASSERT_EQ(outcome, changed_outcome()) << c.id;
    const ProjectModel after = document.model;
    // The outcome claims a change; this proves that the model really differs, without which the
    // undo check below would pass for a command that did nothing.
    EXPECT_NE(after, before) << c.id;
    ASSERT_EQ(document.undo_stack.size(), 1u) << c.id;
    EXPECT_EQ(document.active_tool, CommandId::move);
    ASSERT_TRUE(undo(document)) << c.id;
    EXPECT_EQ(document.model, before) << c.id;
    ASSERT_TRUE(redo(document)) << c.id;
    EXPECT_EQ(document.model, after) << c.id;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
