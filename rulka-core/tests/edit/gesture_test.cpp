// Gestures: one undo step for all the commits of one action of the user, and
// none for an action that ends where it began.
#include "rulka/core/edit/gesture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/core/edit/commit.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;

const Uuid kA = id_of(1), kB = id_of(2);

Document ab() {
  return test::document_with_objects({test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B")});
}

Transform at_x(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

DocumentEdit move_a(float x) { return edit::SetObjectTransform{kA, at_x(x)}; }

// A's mesh with its first vertex moved by `dx`: an edit whose values the
// document keeps instead of a copy.
DocumentEdit reshape_a(const Document& document, float dx) {
  Mesh mesh = object_of(document, kA).mesh;
  mesh.vertices.front().position.x += dx;
  return edit::SetObjectMeshes{{{std::move(mesh), kA}}};
}

bool step(Document& document, GestureSerial gesture, DocumentEdit edit) {
  const CommitResult result = commit_edit(document, std::move(edit), gesture_step_key(document, gesture));
  return result.has_value() && result->changed;
}

// A document with one undo entry (A moved to 1) and one redo entry (B
// renamed), the history a gesture finds.
Document with_history() {
  Document document = ab();
  EXPECT_TRUE(commit_standalone_edit(document, move_a(1)));
  EXPECT_TRUE(commit_standalone_edit(document, edit::RenameObject{"Bee", kB}));
  EXPECT_TRUE(undo(document));
  return document;
}

TEST(Gesture, ItsStepsAreOneUndoStepAndTheNextCommitAnother) {
  Document document = with_history();
  const GestureSerial gesture = begin_gesture(document);
  for (float x : {2.0f, 3.0f, 4.0f}) ASSERT_TRUE(step(document, gesture, move_a(x)));
  EXPECT_EQ(undo_depth(document), 2u);
  EXPECT_EQ(redo_depth(document), 0u);
  end_gesture(document, gesture);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  ASSERT_TRUE(commit_standalone_edit(document, move_a(5)));
  EXPECT_EQ(undo_depth(document), 3u);

  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object_of(document, kA).transform, at_x(1));
}

// Typed into a field, then Escape: the value is back where it began, and
// the history is as the gesture found it, redo included. Whatever the kind
// of the step, and whether its values live in the document or in the entry.
TEST(Gesture, OneThatEndsWhereItBeganLeavesNoTrace) {
  struct Case {
    const char* name;
    std::function<std::vector<DocumentEdit>(const Document&)> steps;
  };
  const Case cases[] = {
      {"transform",
       [](const Document&) {
         return std::vector<DocumentEdit>{move_a(7), move_a(7.5f), move_a(1)};
       }},
      {"rename",
       [](const Document&) {
         return std::vector<DocumentEdit>{edit::RenameObject{"w", kA}, edit::RenameObject{"we", kA},
                                          edit::RenameObject{"A", kA}};
       }},
      {"mesh",
       [](const Document& d) {
         return std::vector<DocumentEdit>{reshape_a(d, 0.5f), reshape_a(d, 0.0f)};
       }},
  };
  for (const Case& c : cases) {
    Document document = with_history();
    const ProjectModel model = document.model;
    const HistoryStack undo_before = document.undo_stack;
    const HistoryStack redo_before = document.redo_stack;
    const GestureSerial gesture = begin_gesture(document);
    const std::uint64_t revision = document.revision;
    for (DocumentEdit& edit : c.steps(document)) ASSERT_TRUE(step(document, gesture, std::move(edit))) << c.name;
    EXPECT_GT(document.revision, revision) << c.name;
    end_gesture(document, gesture);
    EXPECT_EQ(document.model, model) << c.name;
    EXPECT_EQ(document.undo_stack, undo_before) << c.name;
    EXPECT_EQ(document.redo_stack, redo_before) << c.name;
    EXPECT_TRUE(document.last_coalescing_key.is_none()) << c.name;
  }
}

// What ends a gesture ends its step: its later steps open a fresh undo step,
// and the step it had stays, unless undoing it would change nothing.
TEST(Gesture, AnythingThatEndsTheMergingEndsIt) {
  struct Case {
    const char* name;
    std::function<void(Document&)> meanwhile;
    std::size_t depth_after;  // the gesture's step, then the interruption's, then the later steps'
  };
  const Case cases[] = {
      {"a standalone commit",
       [](Document& d) {
         ASSERT_TRUE(commit_standalone_edit(d, edit::RenameObject{"X", kB}));
       },
       4},
      {"a commit under another key",
       [](Document& d) {
         ASSERT_TRUE(commit_edit(d, edit::RenameObject{"X", kB}, CoalescingKey::gizmo_drag()));
       },
       4},
      {"a closed undo step", [](Document& d) { close_undo_step(d); }, 3},
      {"another gesture", [](Document& d) { (void)begin_gesture(d); }, 3},
  };
  for (const Case& c : cases) {
    Document document = with_history();
    const GestureSerial gesture = begin_gesture(document);
    ASSERT_TRUE(step(document, gesture, move_a(2))) << c.name;
    c.meanwhile(document);
    EXPECT_TRUE(document.last_coalescing_key.is_none() || document.last_coalescing_key == CoalescingKey::gizmo_drag())
        << c.name;
    EXPECT_FALSE(cancel_gesture(document, gesture)) << c.name << ": the gesture has ended";
    ASSERT_TRUE(step(document, gesture, move_a(3))) << c.name;
    ASSERT_TRUE(step(document, gesture, move_a(4))) << c.name;
    EXPECT_EQ(undo_depth(document), c.depth_after) << c.name;
    end_gesture(document, gesture);
    ASSERT_TRUE(undo(document)) << c.name;
    EXPECT_EQ(object_of(document, kA).transform, at_x(2)) << c.name;
  }
}

// A step that changes nothing is dropped before an interruption records its
// own, so undo never meets an empty step.
TEST(Gesture, AnEmptyStepGoesBeforeWhatEndsIt) {
  for (bool by_undo : {false, true}) {
    Document document = with_history();
    const GestureSerial gesture = begin_gesture(document);
    ASSERT_TRUE(step(document, gesture, move_a(2)));
    ASSERT_TRUE(step(document, gesture, move_a(1)));
    if (by_undo) {
      ASSERT_TRUE(undo(document));
      EXPECT_EQ(object_of(document, kA).transform, Transform{}) << "the move to 1 taken back, not the empty step";
      EXPECT_EQ(undo_depth(document), 0u);
    } else {
      ASSERT_TRUE(commit_standalone_edit(document, edit::RenameObject{"X", kB}));
      EXPECT_EQ(undo_depth(document), 2u);
      ASSERT_TRUE(undo(document));
      EXPECT_EQ(object_of(document, kB).name, "B");
      EXPECT_EQ(object_of(document, kA).transform, at_x(1));
    }
  }
}

TEST(Gesture, CancelPutsTheModelSelectionAndBothStacksBack) {
  Document document = with_history();
  const ProjectModel model = document.model;
  const HistoryStack undo_before = document.undo_stack;
  const HistoryStack redo_before = document.redo_stack;
  const HistoryEntry newest = document.undo_stack.back();
  const GestureSerial gesture = begin_gesture(document);
  // A selection installed now lands on the newest entry, which the gesture
  // found and must put back as it was.
  SelectionState picked;
  picked.object_ids.insert(kB);
  set_selection(document, picked, CommandId::move);
  ASSERT_NE(document.undo_stack.back(), newest);
  ASSERT_TRUE(step(document, gesture, move_a(2)));
  ASSERT_TRUE(step(document, gesture, reshape_a(document, 0.5f)));
  ASSERT_TRUE(step(document, gesture, reshape_a(document, 0.7f)));
  document.selection = SelectionState{};
  const std::uint64_t revision = document.revision;

  ASSERT_TRUE(cancel_gesture(document, gesture));
  EXPECT_EQ(document.model, model);
  EXPECT_EQ(document.selection, picked) << "the selection before its first step";
  EXPECT_EQ(document.undo_stack, undo_before);
  EXPECT_EQ(document.undo_stack.back(), newest);
  EXPECT_EQ(document.redo_stack, redo_before);
  EXPECT_EQ(document.revision, revision + 1);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_FALSE(cancel_gesture(document, gesture)) << "cancelled once";
  EXPECT_EQ(document.revision, revision + 1);
}

TEST(Gesture, OnlyItsOwnSerialEndsOrCancelsIt) {
  Document document = with_history();
  const GestureSerial first = begin_gesture(document);
  const GestureSerial second = begin_gesture(document);
  EXPECT_NE(first, second);
  ASSERT_TRUE(step(document, second, move_a(2)));
  end_gesture(document, first);
  EXPECT_FALSE(cancel_gesture(document, first));
  EXPECT_FALSE(cancel_gesture(document, 0));
  EXPECT_TRUE(document.last_coalescing_key.kind == CoalescingKey::Kind::gesture_step);
  ASSERT_TRUE(step(document, second, move_a(3)));
  EXPECT_EQ(undo_depth(document), 2u);
  EXPECT_TRUE(cancel_gesture(document, second));
  EXPECT_EQ(object_of(document, kA).transform, at_x(1));
}

// The step key means nothing without its gesture: the commit is its own step.
TEST(Gesture, StepKeyOfNoGestureIsNone) {
  Document document = ab();
  EXPECT_TRUE(gesture_step_key(document, 0).is_none());
  ASSERT_TRUE(commit_edit(document, move_a(2), CoalescingKey{CoalescingKey::Kind::gesture_step, Uuid{}}));
  ASSERT_TRUE(commit_edit(document, move_a(3), CoalescingKey{CoalescingKey::Kind::gesture_step, Uuid{}}));
  EXPECT_EQ(undo_depth(document), 2u);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
}

TEST(AnimationStep, ClosingItLeavesOtherSequencesAlone) {
  Document document = ab();
  const GestureSerial gesture = begin_gesture(document);
  ASSERT_TRUE(step(document, gesture, move_a(2)));
  EXPECT_FALSE(animation_step_open(document));
  close_animation_step(document);
  ASSERT_TRUE(step(document, gesture, move_a(3)));
  EXPECT_EQ(undo_depth(document), 1u) << "the gesture went on";

  AnimationLibrary library = document.model.animation;
  library.schema_version = 9;
  ASSERT_TRUE(commit_edit(document, edit::SetAnimation{library}, CoalescingKey::animation()));
  EXPECT_TRUE(animation_step_open(document));
  close_animation_step(document);
  EXPECT_FALSE(animation_step_open(document));
  library.schema_version = 10;
  ASSERT_TRUE(commit_edit(document, edit::SetAnimation{library}, CoalescingKey::animation()));
  EXPECT_EQ(undo_depth(document), 3u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
