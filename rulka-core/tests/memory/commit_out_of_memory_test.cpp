// Running out of memory at any allocation of a commit, an undo or a redo
// changes nothing: the model, the selection, both stacks, the stored key and
// the revision stay as they were, and std::bad_alloc reaches the caller.
// Every allocation fails in turn, and every one after it as well, so what
// takes a failure back must need no memory. Then the same for the two
// commands that were seen to leave a half-changed document.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/gesture.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using testing::AllocationFailures;
using testing::AllocationRule;

// Everything a commit may change.
struct Observed {
  ProjectModel model;
  SelectionState selection;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> known_state;
  HistoryStack undo_stack;
  HistoryStack redo_stack;
  CoalescingKey key;
  CommandId tool = CommandId::move;
  std::optional<ToolInteraction> interaction;
  std::optional<OpenGesture> gesture;
  IdMap<Transform> overrides;
  std::optional<IdSet> pending_keys;
  std::optional<Uuid> active_material;
  std::optional<PendingUvStroke> stroke;
};

Observed observe(const Document& d) {
  return {d.model,
          d.selection,
          d.revision,
          known_model_state(d),
          d.undo_stack,
          d.redo_stack,
          d.last_coalescing_key,
          d.active_tool,
          d.tool_interaction,
          d.open_gesture,
          d.transform_overrides,
          d.pending_key_selection,
          d.active_material_id,
          d.pending_uv_stroke};
}

void expect_as_before(const Observed& before, const Document& d, std::uint64_t failing) {
  SCOPED_TRACE("allocation " + std::to_string(failing) + " failed");
  EXPECT_TRUE(d.model == before.model);
  EXPECT_EQ(d.selection, before.selection);
  EXPECT_EQ(d.revision, before.revision);
  EXPECT_EQ(known_model_state(d), before.known_state);
  EXPECT_TRUE(d.undo_stack == before.undo_stack);
  EXPECT_TRUE(d.redo_stack == before.redo_stack);
  EXPECT_EQ(d.last_coalescing_key, before.key);
  EXPECT_EQ(d.active_tool, before.tool);
  EXPECT_EQ(d.tool_interaction, before.interaction);
  EXPECT_EQ(d.open_gesture, before.gesture);
  EXPECT_EQ(d.transform_overrides, before.overrides);
  EXPECT_EQ(d.pending_key_selection, before.pending_keys);
  EXPECT_EQ(d.active_material_id, before.active_material);
  EXPECT_EQ(d.pending_uv_stroke, before.stroke);
}

// Runs `operation` on copies of `document` with the first n allocations
// succeeding, n = 0, 1, ... until one run needs no more than n; each failed
// run must leave its copy as it was. Returns the document of the run that
// succeeded, which must equal one run without any failure.
Document run_failing_each_allocation(const Document& document, const std::function<void(Document&)>& operation) {
  Document reference = document;
  {
    ScopedSeededIds ids(11);  // every run draws the same fresh ids
    operation(reference);
  }
  for (std::uint64_t n = 0;; ++n) {
    Document attempt = document;
    const Observed before = observe(attempt);
    bool failed = false;
    {
      ScopedSeededIds ids(11);
      const AllocationFailures failures(AllocationRule{.succeed_first = n});
      try {
        operation(attempt);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) {
      EXPECT_TRUE(attempt.model == reference.model);
      EXPECT_EQ(attempt.revision, reference.revision);
      EXPECT_EQ(attempt.undo_stack.size(), reference.undo_stack.size());
      return attempt;
    }
    expect_as_before(before, attempt, n);
    if (::testing::Test::HasFailure()) return attempt;
  }
}

// What undo and redo do first and keep done when they fail: staged
// overrides go, the undo step closes, a tool interaction ends.
void settle_before_undo(Document& document) {
  document.transform_overrides.clear();
  close_undo_step(document);
  document.tool_interaction.reset();
}

// Commits, then undoes, then redoes, each failing at every allocation in turn.
void check_commit_undo_redo(const Document& document, const DocumentEdit& edit, CoalescingKey key) {
  Document committed =
      run_failing_each_allocation(document, [&](Document& d) { (void)commit_edit(d, DocumentEdit(edit), key); });
  if (::testing::Test::HasFailure() || undo_depth(committed) == undo_depth(document)) return;
  settle_before_undo(committed);
  Document undone = run_failing_each_allocation(committed, [](Document& d) { (void)undo(d); });
  if (::testing::Test::HasFailure()) return;
  settle_before_undo(undone);
  run_failing_each_allocation(undone, [](Document& d) { (void)redo(d); });
}

class CommitOutOfMemory : public ::testing::TestWithParam<int> {};

// Every kind of edit, on random documents: batches, vertex positions, the
// animation, mesh exchanges and every single kind.
TEST_P(CommitOutOfMemory, EveryAllocationOfEveryKind) {
  const auto kind = static_cast<DocumentEditKind>(GetParam());
  for (int seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScopedSeededIds ids(static_cast<std::uint64_t>(seed * 131 + GetParam()));
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed) + 7000);
    const Document document = test::random_document(rng);
    const DocumentEdit edit = test::random_edit(document, kind, rng);
    check_commit_undo_redo(document, edit, CoalescingKey::none());
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CommitOutOfMemory, ::testing::Range(0, static_cast<int>(kDocumentEditKindCount)),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(document_edit_kind_name(static_cast<DocumentEditKind>(param.param)));
                         });

const Uuid kA = test::id_of(1), kB = test::id_of(2);

Document two_cubes() {
  return test::document_with_objects({test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B", 2.0f)});
}

Transform moved_to(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

TEST(CommitOutOfMemory, MergingIntoTheTopEntry) {
  Document document = two_cubes();
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransforms{{{kA, moved_to(1)}}}, CoalescingKey::gizmo_drag()));
  // Shared with a copy of the stacks, as a tool's snapshot holds them.
  const HistoryStack snapshot = document.undo_stack;
  check_commit_undo_redo(document, edit::SetObjectTransforms{{{kA, moved_to(2)}}}, CoalescingKey::gizmo_drag());
}

TEST(CommitOutOfMemory, AStepThatEndsAnOpenGesture) {
  Document document = two_cubes();
  const GestureSerial gesture = begin_gesture(document);
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"A2", kA}, gesture_step_key(document, gesture)));
  Mesh bigger = document.model.objects[1].mesh;
  bigger.vertices[0].position = {9, 9, 9};
  check_commit_undo_redo(document, edit::SetObjectMeshes{{{bigger, kB}}}, CoalescingKey::none());
}

TEST(CommitOutOfMemory, TransformsUnderTheAnimationCursor) {
  for (const bool auto_key : {false, true}) {
    SCOPED_TRACE(auto_key ? "keyed" : "staged");
    Document document = two_cubes();
    TransformAnimationClip clip;
    clip.id = test::id_of(50);
    clip.name = "Clip";
    document.model.animation.clips.push_back(clip);
    document.selection.object_ids = {kA};
    document.selection.active_object_id = kA;
    set_animation_cursor(document, AnimationCursor{clip.id, {}, 4, KeyInterpolation::linear, auto_key});
    document.transform_overrides.emplace(kB, moved_to(5));
    check_commit_undo_redo(document, edit::SetObjectTransforms{{{kA, moved_to(3)}, {kB, moved_to(4)}}},
                           CoalescingKey::gizmo_drag());
  }
}

// The two commands seen to leave a half-changed document: each either
// changes nothing or ends as it does with memory enough (its own selection
// may then be missing).
void check_command(const Document& document, const std::function<EditOutcome(Document&)>& command) {
  ScopedSeededIds ids(5);
  Document reference = document;
  ASSERT_TRUE(outcome_changed(command(reference)));
  for (std::uint64_t n = 0;; ++n) {
    ScopedSeededIds run_ids(5);
    Document attempt = document;
    const Observed before = observe(attempt);
    bool failed = false;
    {
      const AllocationFailures failures(AllocationRule{.succeed_first = n});
      try {
        (void)command(attempt);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) break;
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
    if (attempt.revision == before.revision) {
      expect_as_before(before, attempt, n);
    } else {
      EXPECT_TRUE(attempt.model == reference.model);
      EXPECT_EQ(attempt.revision, reference.revision);
      ASSERT_EQ(attempt.undo_stack.size(), reference.undo_stack.size());
      EXPECT_TRUE(attempt.undo_stack.back().forward == reference.undo_stack.back().forward);
      EXPECT_TRUE(attempt.undo_stack.back().inverse == reference.undo_stack.back().inverse);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(CommitOutOfMemory, ArrayAndFreezeSubdivision) {
  {
    SCOPED_TRACE("array");
    Document document = two_cubes();
    document.selection.object_ids = {kA};
    document.selection.active_object_id = kA;
    check_command(document, [](Document& d) { return commit_array_copies(d, 4, ArrayOptions{}); });
  }
  {
    SCOPED_TRACE("freeze");
    Document document = two_cubes();
    document.model.objects[0].subdivision_level = 2;
    document.model.objects[0].hidden_face_ids = {document.model.objects[0].mesh.faces[0].id};
    document.selection.object_ids = {kA};
    document.selection.active_object_id = kA;
    check_command(document, freeze_subdivision);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
