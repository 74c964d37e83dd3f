/*
 * Drives tool interactions through begin, drag steps, end and cancel, and compares the document
 * with the state from before. Beginning takes a snapshot and a gesture serial; steps committed
 * under that serial merge into one undo entry until the interaction closes. Ending keeps the
 * entry, cancelling goes back to the snapshot, and an undo or another command closes the
 * interaction as well. The remaining tests cover merged timeline edits and a new editor on an
 * empty model.
 */
#include <gtest/gtest.h>

#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/gesture.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Two cubes, cube 1 selected, with one undo entry and one redo entry.
Document document_with_history() {
  // Cube 2 goes to y = 3, then to y = 4, and the undo takes it back to 3. That leaves one entry on
  // each stack, while cube 1 stays where the drags start.
  Document document = cubes_document(2);
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  document.selection.active_object_id = id_of(1);
  Transform moved;
  moved.position = {0, 3, 0};
  EXPECT_TRUE(commit_standalone_edit(document, edit::SetObjectTransform{id_of(2), moved}));
  moved.position = {0, 4, 0};
  // A standalone edit does not merge with the one before it, so there are two entries and the undo
  // can move one over to the redo stack.
  EXPECT_TRUE(commit_standalone_edit(document, edit::SetObjectTransform{id_of(2), moved}));
  EXPECT_TRUE(undo(document));
  return document;
}

// Opens an interaction of the move tool; the serial of its gesture, which
// its steps commit under.
GestureSerial begin_move(Document& document) {
  // Records a failure if the tool is refused, but the test goes on; the serial is then 0.
  EXPECT_TRUE(begin_tool_interaction(document, CommandId::move));
  return document.tool_interaction ? document.tool_interaction->gesture : 0;
}

// One step of a drag: cube 1 moved to x.
bool drag_step(Document& document, GestureSerial steps, float x) {
  // The position is absolute, so a step replaces the previous one instead of adding to it. It
  // moves cube 1 whatever is selected.
  Transform transform;
  transform.position = {x, 0, 0};
  auto committed =
      commit_edit(document, edit::SetObjectTransform{id_of(1), transform}, gesture_step_key(document, steps));
  // True only if the commit succeeded and also changed the document.
  return committed.has_value() && committed->changed;
}

TEST(ToolInteraction, CancelAfterThreeCoalescedStepsRestoresEverything) {
  Document document = document_with_history();
  // Taken before the interaction begins, since this is the state a cancel has to bring back.
  const DocumentState before = state_of(document);
  const GestureSerial steps = begin_move(document);
  ASSERT_TRUE(drag_step(document, steps, 1));
  ASSERT_TRUE(drag_step(document, steps, 2));
  ASSERT_TRUE(drag_step(document, steps, 3));
  // One entry comes from the fixture and one from the three merged steps. The steps also emptied
  // the redo stack, so the cancel has to restore that too.
  EXPECT_EQ(document.undo_stack.size(), 2u);  // the drag merged into one entry
  EXPECT_TRUE(document.redo_stack.empty());
  const std::uint64_t after_steps = document.revision;
  // Changed behind the interaction's back, to show that cancelling restores the selection as well
  // as the model.
  document.selection = selection_of(SelectionMode::object, {id_of(2)});

  ASSERT_TRUE(cancel_tool_interaction(document));
  EXPECT_EQ(document.model, before.model);
  EXPECT_EQ(document.selection, before.selection);
  EXPECT_EQ(document.undo_stack, before.undo_stack);
  EXPECT_EQ(document.redo_stack, before.redo_stack);
  // The revision is not restored: cancelling is one more change, so the count moves on by one.
  EXPECT_EQ(document.revision, after_steps + 1);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_EQ(document.active_tool, CommandId::move);
  EXPECT_FALSE(document.tool_interaction.has_value());
}

// The snapshot shares the history entries with the document; a change to
// the newest entry while the interaction is open must not reach the snapshot.
TEST(ToolInteraction, CancelRestoresTheNewestEntryChangedDuringTheInteraction) {
  Document document = document_with_history();
  const HistoryEntry newest = document.undo_stack.back();  // a value copy
  ASSERT_TRUE(begin_tool_interaction(document, CommandId::move));
  // Changing the selection rewrites selection_after of the newest entry in place, as the next line
  // confirms. If the snapshot held the same entry, it would change along with it.
  set_selection(document, selection_of(SelectionMode::object, {id_of(2)}), CommandId::move);
  EXPECT_NE(document.undo_stack.back().selection_after, newest.selection_after);
  ASSERT_TRUE(cancel_tool_interaction(document));
  EXPECT_EQ(document.undo_stack.back(), newest);
}

TEST(ToolInteraction, EndKeepsTheDragAsOneEntryAndTheNextEditStartsAnother) {
  Document document = cubes_document(1);
  const GestureSerial steps = begin_move(document);
  for (float x : {1.0f, 2.0f, 3.0f}) ASSERT_TRUE(drag_step(document, steps, x));
  ASSERT_TRUE(end_tool_interaction(document));
  // Three steps, one entry, and the cleared key keeps later edits from joining it.
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  // Uses the serial of the ended gesture again. It must still open a second entry, because the
  // interaction that allowed merging is gone.
  ASSERT_TRUE(drag_step(document, steps, 4));
  EXPECT_EQ(document.undo_stack.size(), 2u);
  // After the end there is no snapshot to return to, so the cancel is refused and the position
  // stays at 4.
  EXPECT_FALSE(cancel_tool_interaction(document));
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{4, 0, 0}));
}

TEST(ToolInteraction, SecondBeginKeepsTheFirstSnapshot) {
  Document document = cubes_document(1);
  const ProjectModel original = document.model;
  const GestureSerial steps = begin_move(document);
  ASSERT_TRUE(drag_step(document, steps, 1));
  // The second begin is refused and must not take a new snapshot. If it did, the cancel would stop
  // at x = 1 instead of the original model.
  EXPECT_FALSE(begin_tool_interaction(document, CommandId::move));
  // The first serial goes on working, so the refused begin did not close the gesture either.
  ASSERT_TRUE(drag_step(document, steps, 2));
  ASSERT_TRUE(cancel_tool_interaction(document));
  EXPECT_EQ(document.model, original);
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(ToolInteraction, RefusedToolsChangeNothing) {
  struct Case {
    CommandId id;
    bool select_cube;
  };
  // The first three are refused even with a cube selected; move is refused because nothing is
  // selected.
  for (const Case& c : {Case{CommandId::subdivide, true}, Case{CommandId::resize, true},
                        Case{CommandId::smart_poly, true}, Case{CommandId::move, false}}) {
    Document document = cubes_document(1);
    document.selection = c.select_cube ? selection_of(SelectionMode::object, {id_of(1)}) : new_selection();
    // A tool and a key that none of the cases asks for, so a refused call that sets either one
    // shows up in the comparison.
    document.active_tool = CommandId::extrude;
    document.last_coalescing_key = CoalescingKey::gizmo_drag();
    const DocumentState before = state_of(document);
    EXPECT_FALSE(activate_tool(document, c.id)) << static_cast<int>(c.id);
    EXPECT_FALSE(begin_tool_interaction(document, c.id)) << static_cast<int>(c.id);
    EXPECT_EQ(state_of(document), before);
    // The interaction is not part of DocumentState and needs its own check.
    EXPECT_FALSE(document.tool_interaction.has_value());
  }
}

// Switching tools is not an edit: the key is cleared so that later edits don't merge across the
// switch, but the revision and the undo stack stay as they are.
TEST(ToolInteraction, ActivateSetsTheToolAndClearsTheKeyOnly) {
  Document document = cubes_document(1);
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  const std::uint64_t revision = document.revision;
  ASSERT_TRUE(activate_tool(document, CommandId::offset));
  EXPECT_EQ(document.active_tool, CommandId::offset);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_EQ(document.revision, revision);
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(ToolInteraction, EndOrCancelWithoutAnInteraction) {
  Document document = cubes_document(1);
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  // An override left over without an interaction, which the cancel below has to clear.
  document.transform_overrides.insert_or_assign(id_of(1), Transform{});
  const std::uint64_t revision = document.revision;
  // Must run before the cancel: ending without an interaction does nothing at all, so the key set
  // above has to survive it.
  EXPECT_FALSE(end_tool_interaction(document));
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::gizmo_drag());
  // Returns false since there is no snapshot to restore, yet still drops the transform overrides,
  // without counting a revision.
  EXPECT_FALSE(cancel_tool_interaction(document));
  EXPECT_TRUE(document.transform_overrides.empty());
  EXPECT_EQ(document.revision, revision);
}

// A command run while a drag is open closes the drag first: Escape then has
// nothing left to cancel and both changes stay, each its own undo step.
TEST(ToolInteraction, ACommandCommittedMeanwhileIsNotThrownAwayByCancel) {
  Document document = cubes_document(2);
  document.selection = selection_of(SelectionMode::object, {id_of(2)});
  const GestureSerial steps = begin_move(document);
  ASSERT_TRUE(drag_step(document, steps, 1));
  // Moves the selected cube 2 by 2 along y, while the open drag has moved cube 1 to x = 1. The two
  // changes touch different objects, so the positions below show that both were kept.
  ASSERT_EQ(commit_offset(document, 2.0f, 1), changed_outcome());
  EXPECT_FALSE(document.tool_interaction.has_value());
  EXPECT_FALSE(cancel_tool_interaction(document));
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{1, 0, 0}));
  EXPECT_EQ(object_of(document, id_of(2)).transform.position, (Vector3{0, 2, 0}));
  EXPECT_EQ(document.undo_stack.size(), 2u);
  // A later drag step does not merge into the command's entry.
  ASSERT_TRUE(drag_step(document, steps, 5));
  EXPECT_EQ(document.undo_stack.size(), 3u);
}

TEST(ToolInteraction, UndoDuringAnInteractionClosesIt) {
  Document document = document_with_history();
  const GestureSerial steps = begin_move(document);
  ASSERT_TRUE(drag_step(document, steps, 1));
  // The stack holds two entries at this point, the fixture's and the drag's, so two undos empty it
  // and put cube 2 back at the origin.
  ASSERT_TRUE(undo(document));  // takes the drag away
  ASSERT_TRUE(undo(document));  // and the entry from before the interaction
  // Had the interaction stayed open, this cancel would bring back the snapshot with its entry and
  // cube 2 at y = 3.
  EXPECT_FALSE(cancel_tool_interaction(document));
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(object_of(document, id_of(2)).transform.position, (Vector3{0, 0, 0}));
}

// The active material is not rolled back as such. It is replaced when the cancel removes the
// material it names and kept when that material still exists.
TEST(ToolInteraction, CancelLeavesTheActiveMaterialNamingAMaterial) {
  Document document = cubes_document(1);
  const std::optional<Uuid> first_active = document.active_material_id;
  const GestureSerial steps = begin_move(document);
  std::vector<Material> materials = document.model.materials;
  Material added = materials.back();
  // A copy of the last material under an id of its own, so it counts as a new one that the
  // snapshot doesn't know.
  added.id = id_of(99);
  materials.push_back(added);
  // Committed as one of the interaction's own steps.
  ASSERT_TRUE(commit_edit(document, edit::SetMaterials{materials}, gesture_step_key(document, steps)));
  // A step committed under the gesture's own key leaves the interaction open, so there is still
  // something to cancel.
  ASSERT_TRUE(document.tool_interaction.has_value());
  // Names the material that the cancel is about to take away.
  document.active_material_id = id_of(99);
  ASSERT_TRUE(cancel_tool_interaction(document));
  EXPECT_EQ(document.active_material_id, first_active);

  // An active material that survives the cancel stays.
  const Uuid third = document.model.materials[2].id;
  ASSERT_TRUE(begin_tool_interaction(document, CommandId::move));
  document.active_material_id = third;
  ASSERT_TRUE(cancel_tool_interaction(document));
  EXPECT_EQ(document.active_material_id, third);
}

TEST(ToolInteraction, TimelineEditsMergeUnderTheAnimationKey) {
  Document document = cubes_document(1);
  AnimationLibrary library = document.model.animation;
  // The number serves only as a visible difference between one library and the next.
  library.schema_version = 7;
  ASSERT_EQ(commit_edit_coalesced(document, library), changed_outcome());
  library.schema_version = 8;
  // The key left by the first commit lets this one join its entry, so the stack stays at one while
  // the model holds the newer library.
  ASSERT_EQ(commit_edit_coalesced(document, library), changed_outcome());
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.model.animation.schema_version, 8u);
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::animation());

  // The same library again is no step; undo brings back the library from
  // before the first of the merged edits, redo the last.
  const AnimationLibrary before = cubes_document(1).model.animation;
  const std::uint64_t revision = document.revision;
  EXPECT_EQ(commit_edit_coalesced(document, library), unchanged_outcome());
  EXPECT_EQ(document.revision, revision);
  // The merged entry spans both edits: undo skips version 7 and goes straight to the original
  // library, and redo goes straight to version 8.
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.animation, before);
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(document.model.animation, library);
}

TEST(ToolInteraction, CreateEditorOnAnEmptyModel) {
  // A model without materials has none to make active, so the id stays empty rather than naming
  // something that does not exist.
  const Document document = create_editor(ProjectModel{});
  EXPECT_EQ(document.selection, new_selection());
  EXPECT_FALSE(document.active_material_id.has_value());
  EXPECT_EQ(document.active_tool, CommandId::move);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_EQ(document.revision, 0u);
  EXPECT_FALSE(document.tool_interaction.has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
