/*
 * Checks how an open UV stroke turns into one history entry. Samples change the model at once
 * through apply_edit, outside the history, while pending_uv_stroke keeps the first state of each
 * touched object. finish_pending_uv_stroke compares those states with the model and records one
 * SetObjectUv entry for what differs, or none. commit_edit and undo finish an open stroke before
 * their own work, while redo leaves it open. open_stroke must come before paint_sample, which uses
 * the pending stroke without checking that there is one.
 */
#include <gtest/gtest.h>

#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;

const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3);

Document abc() {
  return test::document_with_objects(
      {test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B"), test::edit_test_object(kC, "C")});
}

SelectionState selecting(const Uuid& id) {
  SelectionState selection;
  selection.object_ids.insert(id);
  selection.active_object_id = id;
  return selection;
}

// The selection is copied when the stroke opens, so changing it during the stroke does not alter
// what undo brings back.
void open_stroke(Document& document) {
  document.pending_uv_stroke = PendingUvStroke{{}, {}, clone_selection(document.selection), std::nullopt};
}

// What the brush does per sample: remember the object's first state, then
// apply a UV edit directly (no history).
void paint_sample(Document& document, const Uuid& object_id, const std::optional<Uuid>& material) {
  const SceneObject& object = object_of(document, object_id);
  // try_emplace does nothing when the object already has a state, so a second sample cannot
  // replace the first one. Undo therefore goes back to before the stroke and not to the previous
  // sample.
  document.pending_uv_stroke->before_states.try_emplace(object_id,
                                                        ObjectUvState{object.mesh, object.uv_workspace, object_id});
  document.pending_uv_stroke->brush_state[PaintStrokeKey{object_id, object.mesh.faces[0].id, 0}] = {1, 2, 3};
  // object refers into the document, so the change is made on a copy and reaches the model only
  // through apply_edit.
  Mesh mesh = object.mesh;
  mesh.faces[0].material_id = material;
  // A failed ASSERT_TRUE leaves only this helper, which must return void for that; the calling
  // test carries on.
  ASSERT_TRUE(apply_edit(document, edit::SetObjectUv{{{mesh, object.uv_workspace, object_id}}}));
  // Each sample raises the revision itself, so finishing the stroke must not raise it again.
  ++document.revision;
}

TEST(FinishPendingUvStroke, NothingOpenChangesNothing) {
  Document document = abc();
  // Recording a stroke clears this key, so finding it unchanged shows that the call did nothing.
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  finish_pending_uv_stroke(document);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::gizmo_drag());
}

TEST(FinishPendingUvStroke, StrokeThatChangedNothingRecordsNothing) {
  Document document = abc();
  const std::optional<Uuid> original = object_of(document, kA).mesh.faces[0].material_id;
  open_stroke(document);
  paint_sample(document, kA, id_of(70));
  paint_sample(document, kA, original);  // painted back as it was
  finish_pending_uv_stroke(document);
  // Both samples were applied, but A's first state equals its present one, so there is no
  // difference to record. The stroke is closed all the same.
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_FALSE(document.pending_uv_stroke.has_value());
}

TEST(FinishPendingUvStroke, StrokeIsOneEntryInIdOrder) {
  Document document = abc();
  const ProjectModel before = document.model;
  document.selection = selecting(kC);
  open_stroke(document);
  // The selection changes while the stroke is open: C from the opening becomes selection_before,
  // and B from the moment of finishing becomes selection_after.
  document.selection = selecting(kB);
  paint_sample(document, kC, id_of(70));
  paint_sample(document, kA, id_of(71));
  // C is painted first and twice, A once in between. The entry still lists each object once, with
  // A before C.
  paint_sample(document, kC, id_of(72));
  const std::uint64_t revision = document.revision;
  // A placeholder redo entry, there to show that recording a stroke drops the redo history.
  document.redo_stack.push_back(HistoryEntry{});
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  finish_pending_uv_stroke(document);

  ASSERT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.revision, revision);
  EXPECT_TRUE(document.redo_stack.empty());
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  const HistoryEntry& entry = document.undo_stack.back();
  const auto& forward = entry.forward.get_if<edit::SetObjectUv>()->entries;
  ASSERT_EQ(forward.size(), 2u);
  EXPECT_EQ(forward[0].object_id, kA);
  EXPECT_EQ(forward[1].object_id, kC);
  EXPECT_EQ(entry.selection_before, selecting(kC));
  EXPECT_EQ(entry.selection_after, selecting(kB));

  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
  EXPECT_EQ(document.selection, selecting(kC));
}

TEST(FinishPendingUvStroke, CommitDuringAStrokeRecordsTheStrokeFirst) {
  Document document = abc();
  const ProjectModel before = document.model;
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Drag", kB}, CoalescingKey::gizmo_drag()));
  open_stroke(document);
  paint_sample(document, kA, id_of(70));
  // Same key as before the stroke: it must not merge into the stroke's entry.
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Next", kB}, CoalescingKey::gizmo_drag()));
  // The rename to Drag, the stroke and the rename to Next. Had the last one merged into the entry
  // below it, there would be two.
  ASSERT_EQ(document.undo_stack.size(), 3u);
  EXPECT_TRUE(document.undo_stack[1].forward.is<edit::SetObjectUv>());
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
}

TEST(FinishPendingUvStroke, UndoDuringAStrokeRecordsAndUndoesIt) {
  Document document = abc();
  const ProjectModel before = document.model;
  open_stroke(document);
  paint_sample(document, kB, id_of(70));
  // The history is empty before this call, so undo can only succeed by recording the stroke first.
  // It then takes that entry back, which leaves it on the redo stack.
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.redo_stack.size(), 1u);
}

// An object the stroke touched and that is gone when the stroke closes: an
// inverse entry for it could never apply, and undo would be stuck on it.
TEST(FinishPendingUvStroke, ObjectsThatAreGoneAreLeftOut) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Earlier", kA}, CoalescingKey::none()));
  const Mesh b_before_stroke = object_of(document, kB).mesh;
  open_stroke(document);
  paint_sample(document, kB, id_of(70));
  paint_sample(document, kC, id_of(71));
  ASSERT_TRUE(apply_edit(document, edit::DeleteObjects{{kC}}));  // outside the history
  finish_pending_uv_stroke(document);

  // The rename and the stroke. The delete of C went through apply_edit and has no entry, so undo
  // cannot bring C back and an entry for it would have no object to apply to.
  ASSERT_EQ(document.undo_stack.size(), 2u);
  const auto& inverse = document.undo_stack.back().inverse.get_if<edit::SetObjectUv>()->entries;
  ASSERT_EQ(inverse.size(), 1u);
  EXPECT_EQ(inverse[0].object_id, kB);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object_of(document, kB).mesh, b_before_stroke);
  ASSERT_TRUE(undo(document));  // the entry below is still reachable
  EXPECT_EQ(object_of(document, kA).name, "A");
}

TEST(FinishPendingUvStroke, StrokeOnlyOnAVanishedObjectRecordsNothing) {
  Document document = abc();
  open_stroke(document);
  paint_sample(document, kC, id_of(70));
  ASSERT_TRUE(apply_edit(document, edit::DeleteObjects{{kC}}));
  finish_pending_uv_stroke(document);
  // With its only object gone the stroke has nothing left to restore, and no empty SetObjectUv
  // entry is pushed in its place.
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(FinishPendingUvStroke, RedoLeavesAStrokeOpen) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"X", kA}, CoalescingKey::none()));
  // Undo has to run before the stroke opens, since it would finish an open one.
  ASSERT_TRUE(undo(document));
  open_stroke(document);
  // Recording a stroke clears the redo stack, so a redo that finished the stroke first could lose
  // the very entry it is about to apply.
  ASSERT_TRUE(redo(document));
  EXPECT_TRUE(document.pending_uv_stroke.has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
