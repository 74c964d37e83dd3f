/*
 * Checks what an edit does to the selection, the active tool and the open tool interaction. The
 * tests start from abc(), which has face mode, two selected objects, a selected face and a set
 * tool, so a reset and an untouched state look different. The first three go through commit_edit,
 * which applies the edit and runs the follow-up. The last two call update_selection_after_edit
 * directly, so the model itself is not edited there.
 */
#include <gtest/gtest.h>

#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/selection_follow_up.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3);

// B is the active object and owns the one selected face, so tests that remove A can check that the
// rest of the selection stays.
Document abc() {
  Document document = test::document_with_objects(
      {test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B"), test::edit_test_object(kC, "C")});
  document.selection.mode = ComponentSelectionMode::face;
  document.selection.object_ids = {kA, kB};
  document.selection.active_object_id = kB;
  document.selection.face_ids.insert(document.model.objects[1].mesh.faces[0].id);
  // The tests only compare this value with itself or with CommandId::move, so it must differ from
  // move for a change of tool to show.
  document.active_tool = static_cast<CommandId>(30);
  return document;
}

// Mode and component ids keep their defaults, so comparing with this also requires face mode and
// the selected face of abc() to be gone.
SelectionState objects_only(IdSet ids, std::optional<Uuid> active) {
  SelectionState selection;
  selection.object_ids = std::move(ids);
  selection.active_object_id = active;
  return selection;
}

TEST(SelectionFollowUp, ImportSelectsEveryImportedObject) {
  Document document = abc();
  document.tool_interaction = ToolInteraction{};
  const Uuid x = id_of(10), y = id_of(11), z = id_of(12);
  ASSERT_TRUE(commit_edit(document,
                          edit::ImportSvg{{{test::edit_test_object(y, "Y"), 9},
                                           {test::edit_test_object(x, "X"), 9},
                                           {test::edit_test_object(z, "Z"), 9}},
                                          document.model.materials},
                          CoalescingKey::none()));
  // Y is active because it comes first in the import list, although x has the lower number.
  EXPECT_EQ(document.selection, objects_only({x, y, z}, y));
  EXPECT_FALSE(document.tool_interaction.has_value());
  EXPECT_EQ(document.active_tool, CommandId::move);
  // The history entry holds the selection as the follow-up left it, not the one the edit started
  // from.
  EXPECT_EQ(document.undo_stack.back().selection_after, document.selection);
}

TEST(SelectionFollowUp, BatchEndsWithTheLastStructuralMember) {
  Document document = abc();
  const Uuid x = id_of(10), y = id_of(11);
  ASSERT_TRUE(commit_edit(
      document,
      edit::Batch{{edit::DeleteObjects{{kA}},
                   edit::CreateObjects{{{test::edit_test_object(x, "X"), 0}, {test::edit_test_object(y, "Y"), 0}}}}},
      CoalescingKey::none()));
  // Only Y, the last object of the last member, is selected. B was selected and still exists but
  // is dropped, and X is not added.
  EXPECT_EQ(document.selection, objects_only({y}, y));
  EXPECT_EQ(document.active_tool, CommandId::move);
}

TEST(SelectionFollowUp, DeleteKeepsTheOtherSelectedObjects) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::DeleteObjects{{kA}}, CoalescingKey::none()));
  EXPECT_EQ(document.selection.object_ids, IdSet{kB});
  EXPECT_EQ(document.selection.active_object_id, kB);
  EXPECT_EQ(document.selection.mode, ComponentSelectionMode::face);
  EXPECT_EQ(document.selection.face_ids.size(), 1u);
}

TEST(SelectionFollowUp, MergeInstallsTheCarriedSelection) {
  Document document = abc();
  const SelectionState carried = objects_only({kC}, kC);
  // C is selected purely because the edit carries that selection; nothing in the edit's empty
  // content names it.
  update_selection_after_edit(document, edit::MergeProject{{}, carried});
  EXPECT_EQ(document.selection, carried);
}

TEST(SelectionFollowUp, OtherEditsLeaveEverythingAlone) {
  // A CreateObjects without objects has nothing to select, and a batch that holds only a rename
  // does not count as structural, unlike the batch of a delete and a create above.
  const std::vector<DocumentEdit> edits{
      edit::CreateObjects{},
      edit::SetObjectTransform{kA, {}},
      edit::RestoreSceneContent{},
      edit::Batch{{edit::RenameObject{"x", kA}}},
  };
  for (const DocumentEdit& edit : edits) {
    Document document = abc();
    const SelectionState before = document.selection;
    update_selection_after_edit(document, edit);
    EXPECT_EQ(document.selection, before) << document_edit_kind_name(edit.kind());
    EXPECT_EQ(document.active_tool, static_cast<CommandId>(30));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
