/*
 * Covers the life of an edit in the history: commit, merging of steps by coalescing key, undo,
 * redo, and the labels shown for each step. A commit applies an edit to the model, records an
 * entry with its forward and inverse sides, and clears the redo stack; undo and redo move entries
 * between the two stacks. Many tests compare the whole model before and after, and some change the
 * document directly to see how the history copes. The last tests cover an animation cursor, under
 * which a transform edit is staged or keyed instead of moving the object.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;

// No object made by abc() has the id kMissing, so an edit naming it has to fail.
const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3), kMissing = id_of(99);

// The order matters: A, B and C sit at indices 0, 1 and 2, and tests that call pop_back on a fresh
// document count on losing C.
Document abc() {
  return test::document_with_objects(
      {test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B"), test::edit_test_object(kC, "C")});
}

Transform moved_to(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

// The first id listed becomes the active one, so the order of the argument matters although the
// ids end up in a set. An empty list leaves no active object.
SelectionState objects_selected(std::vector<Uuid> ids) {
  SelectionState selection;
  for (const Uuid& id : ids) selection.object_ids.insert(id);
  if (!ids.empty()) selection.active_object_id = ids.front();
  return selection;
}

TEST(CoalescingKeys, MergeTable) {
  const Uuid a = id_of(1), b = id_of(2);
  // The stored key is the one the document remembers from its last commit, and the incoming key
  // belongs to the commit being made.
  struct Case {
    CoalescingKey stored, incoming;
    bool merges;
  };
  // Gestures and origin moves merge only for the same id, while drags and animation steps merge on
  // their kind alone. A key of none merges with nothing, not even with another none, so unkeyed
  // commits stay separate steps.
  const std::vector<Case> cases{
      {CoalescingKey::gesture(a), CoalescingKey::gesture(a), true},
      {CoalescingKey::gesture(a), CoalescingKey::gesture(b), false},
      {CoalescingKey::animation(), CoalescingKey{CoalescingKey::Kind::animation, b}, true},  // id ignored
      {CoalescingKey::origin_move(a), CoalescingKey::origin_move(a), true},
      {CoalescingKey::origin_move(a), CoalescingKey::origin_move(b), false},
      {CoalescingKey::gizmo_drag(), CoalescingKey{CoalescingKey::Kind::gizmo_drag, a}, true},  // id ignored
      {CoalescingKey::gizmo_drag(), CoalescingKey::animation(), false},
      {CoalescingKey::animation(), CoalescingKey::gizmo_drag(), false},
      {CoalescingKey::none(), CoalescingKey::none(), false},
      {CoalescingKey::none(), CoalescingKey::gizmo_drag(), false},
      {CoalescingKey::gizmo_drag(), CoalescingKey::none(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coalescing_keys_merge(c.stored, c.incoming), c.merges)
        << int(c.stored.kind) << " then " << int(c.incoming.kind);
  }
}

TEST(Commit, DragStepsMergeIntoOneEntry) {
  Document document = abc();
  const ProjectModel before = document.model;
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransforms{{{kA, moved_to(1)}}}, CoalescingKey::gizmo_drag()));
  // Changing the selection between two steps must not split the drag.
  document.selection = objects_selected({kB});  // as a command would during the drag
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransforms{{{kA, moved_to(2)}}}, CoalescingKey::gizmo_drag()));
  const ProjectModel after = document.model;
  ASSERT_EQ(document.undo_stack.size(), 1u);
  // The revision counts commits, not entries: two merged steps leave one entry but revision 2.
  EXPECT_EQ(document.revision, 2u);

  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
  ASSERT_TRUE(redo(document));
  EXPECT_TRUE(document.model == after);
  // B was selected after the first step, so the merged entry must have taken its later selection
  // from the second commit.
  EXPECT_EQ(document.selection, objects_selected({kB}));
}

TEST(Commit, MergingFollowsTheKeys) {
  struct Case {
    std::string name;
    DocumentEdit first, second;
    CoalescingKey first_key, second_key;
    // The number of undo entries left after both commits: 1 if the second merged into the first,
    // otherwise 2.
    std::size_t entries;
  };
  // Matching keys are needed but not enough. In the row about other objects both steps are gizmo
  // drags, yet the second also names B, which the first did not, so it gets its own entry. Batches
  // can merge too when their members line up, as the last row shows.
  const std::vector<Case> cases{
      {"origin moves of one object", edit::SetObjectTransform{kA, moved_to(1)},
       edit::SetObjectTransform{kA, moved_to(2)}, CoalescingKey::origin_move(kA), CoalescingKey::origin_move(kA), 1},
      {"origin moves of two objects", edit::SetObjectTransform{kA, moved_to(1)},
       edit::SetObjectTransform{kB, moved_to(2)}, CoalescingKey::origin_move(kA), CoalescingKey::origin_move(kB), 2},
      {"gestures on one object", edit::SetObjectTransform{kA, moved_to(1)}, edit::SetObjectTransform{kA, moved_to(2)},
       CoalescingKey::gesture(kA), CoalescingKey::gesture(kA), 1},
      {"gestures on two objects", edit::SetObjectTransform{kA, moved_to(1)}, edit::SetObjectTransform{kB, moved_to(2)},
       CoalescingKey::gesture(kA), CoalescingKey::gesture(kB), 2},
      {"animation after a drag", edit::SetObjectTransforms{{{kA, moved_to(1)}}},
       edit::SetAnimation{AnimationLibrary{3, {}}}, CoalescingKey::gizmo_drag(), CoalescingKey::animation(), 2},
      {"no key", edit::SetObjectTransform{kA, moved_to(1)}, edit::SetObjectTransform{kA, moved_to(2)},
       CoalescingKey::none(), CoalescingKey::none(), 2},
      {"drag steps over the same objects", edit::SetObjectTransforms{{{kA, moved_to(1)}, {kB, moved_to(1)}}},
       edit::SetObjectTransforms{{{kA, moved_to(2)}, {kB, moved_to(2)}}}, CoalescingKey::gizmo_drag(),
       CoalescingKey::gizmo_drag(), 1},
      {"drag steps over other objects", edit::SetObjectTransforms{{{kA, moved_to(1)}}},
       edit::SetObjectTransforms{{{kA, moved_to(2)}, {kB, moved_to(2)}}}, CoalescingKey::gizmo_drag(),
       CoalescingKey::gizmo_drag(), 2},
      {"gesture batches", edit::Batch{{edit::SetObjectTransform{kA, moved_to(1)}, edit::SetObjectComponents{{}, kA}}},
       edit::Batch{{edit::SetObjectTransform{kA, moved_to(2)}, edit::SetObjectComponents{{}, kA}}},
       CoalescingKey::gesture(kA), CoalescingKey::gesture(kA), 1},
  };
  for (const Case& c : cases) {
    // A fresh document for each row keeps the key and the stack of one case from leaking into the
    // next.
    Document document = abc();
    ASSERT_TRUE(commit_edit(document, c.first, c.first_key)) << c.name;
    ASSERT_TRUE(commit_edit(document, c.second, c.second_key)) << c.name;
    EXPECT_EQ(document.undo_stack.size(), c.entries) << c.name;
  }
}

// The merged entry keeps the first step's inverse, which knows nothing of B:
// a step that also moves B gets an entry of its own so that undo puts B back.
TEST(Commit, StepNamingMoreThanTheFirstIsNotMerged) {
  Document document = abc();
  const ProjectModel before = document.model;
  // The first step names one vertex of A. The wider list repeats it and adds a vertex of B.
  const std::vector<VertexPositionEntry> start{{kA, document.model.objects[0].mesh.vertices[0].id, {5, 5, 5}}};
  std::vector<VertexPositionEntry> wider = start;
  wider.push_back({kB, document.model.objects[1].mesh.vertices[3].id, {6, 6, 6}});
  ASSERT_TRUE(commit_edit(document, edit::SetVertexPositions{start}, CoalescingKey::gizmo_drag()));
  ASSERT_TRUE(commit_edit(document, edit::SetVertexPositions{wider}, CoalescingKey::gizmo_drag()));
  // The third step names the same vertices as the second, so it merges into that entry. Three
  // commits thus leave two entries.
  wider[1].position = {7, 7, 7};
  ASSERT_TRUE(commit_edit(document, edit::SetVertexPositions{wider}, CoalescingKey::gizmo_drag()));
  EXPECT_EQ(document.undo_stack.size(), 2u);
  // The loop has no body because undo does the work. It returns false once the stack is empty,
  // which ends the loop.
  while (undo(document)) {
  }
  EXPECT_TRUE(document.model == before);
}

// A merging commit with nothing to merge into records its own entry, so the
// change it reports can be undone.
TEST(Commit, MergingOnAnEmptyStackRecordsAnEntry) {
  Document document = abc();
  const ProjectModel before = document.model;
  // Set by hand, so the key promises an open step while the undo stack is empty.
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  // A placeholder that is never redone; it is there to show that the commit clears the redo stack.
  document.redo_stack.push_back(HistoryEntry{});
  const CommitResult result =
      commit_edit(document, edit::SetObjectTransforms{{{kA, moved_to(1)}}}, CoalescingKey::gizmo_drag());
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_TRUE(document.redo_stack.empty());
  EXPECT_EQ(document.revision, 1u);
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
}

TEST(Commit, NoOpChangesNothing) {
  Document document = abc();
  // The redo entry and the key are planted so that the checks at the end can tell whether a no-op
  // touched them.
  document.redo_stack.push_back(HistoryEntry{});
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  // Each edit writes what the document already holds: the default transform, visibility that is
  // already on, an object's own mesh, or nothing at all.
  const std::vector<DocumentEdit> no_ops{
      edit::SetObjectTransform{kA, Transform{}},
      edit::Batch{{edit::SetObjectVisibility{true, kA}}},
      edit::SetObjectMeshes{{{object_of(document, kB).mesh, kB}}},
      edit::Batch{},
  };
  for (const DocumentEdit& edit : no_ops) {
    // A no-op is a success that reports no change, not an error. The key passed is none, yet the
    // stored drag key survives, so a no-op does not end a running drag.
    const CommitResult result = commit_edit(document, edit, CoalescingKey::none());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->changed) << document_edit_kind_name(edit.kind());
  }
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.redo_stack.size(), 1u);
  EXPECT_EQ(document.revision, 0u);
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::gizmo_drag());
}

// Two members that each change nothing: the inverse lists them reversed, so
// forward and inverse differ and the batch is recorded.
TEST(Commit, BatchOfTwoNoOpMembersIsRecorded) {
  Document document = abc();
  // Forward is A then B and the inverse is B then A, so the two sides compare unequal. A batch
  // with one member reads the same reversed, which is why the one in NoOpChangesNothing is not
  // recorded.
  const CommitResult result =
      commit_edit(document, edit::Batch{{edit::SetObjectVisibility{true, kA}, edit::SetObjectVisibility{true, kB}}},
                  CoalescingKey::none());
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

TEST(Commit, FailureLeavesEverythingAsItWas) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"First", kA}, CoalescingKey::none()));
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Second", kA}, CoalescingKey::gizmo_drag()));
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Third", kB}, CoalescingKey::gizmo_drag()));
  // A full copy taken after the setup, when the undo stack is not empty and the drag key is
  // stored. Each failing edit below is compared with it.
  const Document before = document;
  // In the batch the rename of C is valid and only the deletion fails, so nothing of the first
  // member may remain. The creation fails because B's id is already taken.
  const std::vector<DocumentEdit> failing{
      edit::SetObjectTransform{kMissing, {}},
      edit::SetObjectMeshes{{{Mesh{}, kMissing}}},  // fails while preparing
      edit::Batch{{edit::RenameObject{"Fourth", kC}, edit::DeleteObjects{{kMissing}}}},
      edit::CreateObjects{{{test::edit_test_object(kB, "Again"), 0}}},
  };
  for (const DocumentEdit& edit : failing) {
    // The same drag key as the stored one is passed, so the failure must also leave alone the
    // entry it could have merged into.
    const CommitResult result = commit_edit(document, edit, CoalescingKey::gizmo_drag());
    ASSERT_FALSE(result.has_value()) << document_edit_kind_name(edit.kind());
    EXPECT_TRUE(document.model == before.model);
    EXPECT_EQ(document.undo_stack, before.undo_stack);
    EXPECT_EQ(document.redo_stack, before.redo_stack);
    EXPECT_EQ(document.revision, before.revision);
    EXPECT_EQ(document.last_coalescing_key, before.last_coalescing_key);
    EXPECT_EQ(document.selection, before.selection);
  }
}

TEST(Commit, StandaloneCommitResetsTheKeyEvenWhenItFails) {
  Document document = abc();
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  // The opposite of commit_edit, where a failure leaves the key as it was. A standalone commit
  // ends the running sequence whether or not it succeeds.
  ASSERT_FALSE(commit_standalone_edit(document, edit::RenameObject{"X", kMissing}).has_value());
  EXPECT_TRUE(document.last_coalescing_key.is_none());
}

TEST(UndoRedo, CommitAfterUndoClearsRedo) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"One", kA}, CoalescingKey::none()));
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.redo_stack.size(), 1u);
  // The undone rename can no longer be replayed once the document has taken another path, so the
  // new commit throws it away.
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Two", kA}, CoalescingKey::none()));
  EXPECT_TRUE(document.redo_stack.empty());
  EXPECT_FALSE(redo(document));
}

TEST(UndoRedo, EmptyStacks) {
  Document document = abc();
  // Staged transforms and the key are planted to show that undo clears both even when it has
  // nothing to take back.
  document.transform_overrides[kA] = moved_to(1);
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  EXPECT_FALSE(undo(document));
  EXPECT_TRUE(document.transform_overrides.empty());
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_FALSE(redo(document));
  // Neither call moved an entry, so the revision stays where it was.
  EXPECT_EQ(document.revision, 0u);
}

TEST(UndoRedo, UndoRestoresTheSelectionWithoutVanishedIds) {
  Document document = abc();
  const Uuid x = id_of(10);
  // Index 3 is the end of the list, so X becomes the last object, the one pop_back takes away
  // further down.
  ASSERT_TRUE(commit_edit(document, edit::CreateObjects{{{test::edit_test_object(x, "X"), 3}}}, CoalescingKey::none()));
  // X is listed first and is therefore the active object. The rename that follows records this
  // selection as the state to return to.
  document.selection = objects_selected({x, kA});
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Renamed", kA}, CoalescingKey::none()));
  // Take X away behind the history's back: its id must drop out.
  document.model.objects.pop_back();
  ASSERT_TRUE(undo(document));
  // A is still there and stays selected. The active object was X, and it becomes empty instead of
  // passing to A.
  SelectionState expected = objects_selected({kA});
  expected.active_object_id.reset();
  EXPECT_EQ(document.selection, expected);
}

TEST(UndoRedo, FailedUndoKeepsTheEntry) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Renamed", kC}, CoalescingKey::none()));
  document.model.objects.pop_back();  // C vanishes behind the history's back
  // The inverse names C, which can no longer be found. The entry stays on the stack and the
  // revision remains the 1 left by the commit.
  EXPECT_FALSE(undo(document));
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.revision, 1u);
}

// A mesh edit trades its meshes with the document instead of copying them:
// undo and redo still give back each state, also to a copy of the document
// that shares the history (as a tool's snapshot does), after merged steps,
// and for an edit that names an object twice.
TEST(UndoRedo, MeshEditsTradeTheirMeshesWithTheDocument) {
  Document document = abc();
  const ProjectModel start = document.model;
  // Only the meshes are kept from these temporary objects. They differ in size, which makes it
  // visible which state the document is in.
  const Mesh two = test::edit_test_object(kA, "A", 2.0f).mesh;
  const Mesh three = test::edit_test_object(kA, "A", 3.0f).mesh;
  const Mesh four = test::edit_test_object(kB, "B", 4.0f).mesh;
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{two, kA}, {four, kB}}}, CoalescingKey::none()));
  const ProjectModel first = document.model;
  EXPECT_EQ(object_of(document, kA).mesh, two);
  EXPECT_EQ(object_of(document, kB).mesh, four);

  // Copied before the first undo, so both documents start from the same history. Undoing one must
  // not empty the meshes the other still needs.
  Document shared = document;
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(shared));
  EXPECT_TRUE(document.model == start);
  EXPECT_TRUE(shared.model == start);
  ASSERT_TRUE(redo(document));
  ASSERT_TRUE(redo(shared));
  EXPECT_TRUE(document.model == first);
  EXPECT_TRUE(shared.model == first);
  // After the same undo and redo the two histories must also compare equal, not just the models.
  EXPECT_TRUE(document.undo_stack == shared.undo_stack);

  // Unchanged meshes make no entry.
  const CommitResult same = commit_edit(document, edit::SetObjectMeshes{{{two, kA}}}, CoalescingKey::none());
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->changed);
  EXPECT_EQ(document.undo_stack.size(), 1u);

  // Steps of one gesture merge; undo goes back past all of them.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{three, kA}}}, CoalescingKey::gesture(kA)));
  // Both steps carry the gesture key of A and name A alone, so the second joins the first. With
  // the earlier commit that makes two entries.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{four, kA}}}, CoalescingKey::gesture(kA)));
  ASSERT_EQ(document.undo_stack.size(), 2u);
  const ProjectModel merged = document.model;
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == first);
  ASSERT_TRUE(redo(document));
  EXPECT_TRUE(document.model == merged);

  // Named twice, the later entry holds; undo brings back what was there.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{two, kA}, {three, kA}}}, CoalescingKey::none()));
  EXPECT_EQ(object_of(document, kA).mesh, three);
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == merged);
  // Two entries lie between here and the start: the merged gesture and the first mesh commit.
  for (int step = 0; step < 2; ++step) ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == start);
  // Three entries can be redone: the first commit, the gesture, and the edit that names A twice,
  // which again leaves A with the mesh listed last.
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(redo(document));
  EXPECT_EQ(object_of(document, kA).mesh, three);

  // An object gone behind the history's back fails the undo and keeps it.
  ASSERT_TRUE(undo(document));
  // Removes A, which the inverse of the gesture needs. The edit naming A twice was undone just
  // before, so two entries remain and the failed undo must keep both.
  document.model.objects.erase(document.model.objects.begin());
  EXPECT_FALSE(undo(document));
  EXPECT_EQ(document.undo_stack.size(), 2u);
}

// The meshes a batch carries (Freeze Sub-D's: new mesh, hidden faces,
// level) trade places with the document's as a lone mesh edit's do, so the
// history holds each once; the document after, the undo and the redo are
// those a copying application gives. A batch whose kinds read the same
// backwards is simulated as before.
TEST(UndoRedo, BatchesTradeTheirMeshesWithTheDocument) {
  // Sizes a million times apart, together with a rotated transform, give rounding a chance to
  // show. The checks below ask for exact equality with the earlier states, not for something
  // close.
  const Mesh tiny = test::edit_test_object(kA, "A", 1e-3f).mesh;
  const Mesh huge = test::edit_test_object(kA, "A", 1e3f).mesh;
  const Mesh three = test::edit_test_object(kB, "B", 3.0f).mesh;
  Transform turned = moved_to(2.5f);
  turned.rotation = {0.2f, 0.3f, -0.1f};
  struct Case {
    const char* name;
    edit::Batch batch;
    // Whether the entry is expected to hold no mesh of its own after the commit.
    bool traded;
  };
  const auto batch = [](std::vector<DocumentEdit> edits) { return edit::Batch{std::move(edits)}; };
  // Holds the first face of A, while the loop below hides the last one, so setting it is a real
  // change.
  const IdSet hidden{object_of(abc(), kA).mesh.faces.front().id};
  // The freeze row has the kinds UV, hidden faces, levels, which reversed give another order. The
  // last row has meshes, levels, meshes, the same from either end, and it is expected to keep its
  // meshes in the entry. In the row naming one object twice, A gets the tiny mesh first and the
  // huge one after, so the huge one must remain.
  const Case cases[] = {
      {"freeze",
       batch({edit::SetObjectUv{{ObjectUvState{huge, UvWorkspace{}, kA}}}, edit::SetHiddenFaces{{{IdSet{}, kA}}},
              edit::SetSubdivisionLevels{{{kA, 0}}}}),
       true},
      {"two objects and a move",
       batch({edit::SetObjectMeshes{{{tiny, kA}, {three, kB}}}, edit::SetObjectTransforms{{{kB, turned}}}}), true},
      {"one object twice",
       batch({edit::SetObjectMeshes{{{tiny, kA}}}, edit::SetObjectUv{{ObjectUvState{huge, UvWorkspace{}, kA}}},
              edit::SetHiddenFaces{{{hidden, kA}}}}),
       true},
      {"reads the same backwards",
       batch({edit::SetObjectMeshes{{{tiny, kA}}}, edit::SetSubdivisionLevels{{{kA, 2}}},
              edit::SetObjectMeshes{{{three, kC}}}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = abc();
    SceneObject& a = document.model.objects.front();
    // Starts A at level 2 with a hidden face, so that a batch setting the level to 0 and clearing
    // the hidden faces has something to undo.
    a.subdivision_level = 2;
    a.hidden_face_ids = {a.mesh.faces.back().id};
    const ProjectModel start = document.model;
    // This copy gets the edit applied directly, without a commit or a history entry. Its model is
    // the yardstick for the committed one.
    Document copied = document;
    // The history stores the prepared edit (UV maps following their meshes).
    ASSERT_TRUE(apply_edit(copied, *prepare_forward_edit(copied, c.batch)));
    ASSERT_TRUE(commit_edit(document, c.batch, CoalescingKey::none()));
    const ProjectModel after = document.model;
    EXPECT_TRUE(after == copied.model);
    // The entry's forward side names the meshes it traded; the document holds them.
    std::size_t meshes_held = 0;
    // The pointer is used without a test, so the recorded forward side must still be a batch here.
    for (const DocumentEdit& member : document.undo_stack.back().forward.get_if<edit::Batch>()->edits) {
      if (const auto* meshes = member.get_if<edit::SetObjectMeshes>()) {
        // A mesh without faces counts as traded away and one with faces as held by the entry. This
        // works because the meshes in the table have faces.
        for (const ObjectMeshEntry& entry : meshes->entries) meshes_held += entry.mesh.faces.empty() ? 0 : 1;
      }
      if (const auto* uv = member.get_if<edit::SetObjectUv>()) {
        for (const ObjectUvState& entry : uv->entries) meshes_held += entry.mesh.faces.empty() ? 0 : 1;
      }
    }
    // Both directions are checked: a traded batch must hold no mesh, and an untraded one must hold
    // at least one.
    EXPECT_EQ(meshes_held == 0, c.traded);
    Document shared = document;
    // A second round is needed because the first has moved the meshes out and back; a trade that
    // loses something may show only then.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(undo(document));
      EXPECT_TRUE(document.model == start);
      ASSERT_TRUE(redo(document));
      EXPECT_TRUE(document.model == after);
    }
    // The copy is undone after the original has been through two rounds, and the original must not
    // change with it.
    ASSERT_TRUE(undo(shared));
    EXPECT_TRUE(shared.model == start);
    EXPECT_TRUE(document.model == after);
    ASSERT_TRUE(undo(document));
    // Both documents have now undone the same entry from the same state, so what waits for redo
    // must match as well.
    EXPECT_TRUE(document.redo_stack == shared.redo_stack);
  }
}

TEST(SetSelection, BecomesTheTopEntrysSelectionAfter) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"Renamed", kA}, CoalescingKey::none()));
  const std::uint64_t revision = document.revision;
  // Choosing objects is no change to the model, so the revision stays the same although the newest
  // entry is updated. The number 12 merely has to come back as the active tool.
  set_selection(document, objects_selected({kB, kC}), static_cast<CommandId>(12));
  EXPECT_EQ(document.active_tool, static_cast<CommandId>(12));
  EXPECT_EQ(document.revision, revision);
  ASSERT_TRUE(undo(document));
  // The way to see what the entry stored: undo leaves the state, and redo installs the selection
  // recorded for after the edit.
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(document.selection, objects_selected({kB, kC}));
}

TEST(HistoryLabels, Table) {
  const Uuid a = id_of(1);
  // A batch is labelled as a visibility change when all its members are, looking into nested
  // batches too, and an empty batch counts as such. Any other batch is a plain edit: a lone rename
  // inside nested batches does not get the rename label.
  const std::vector<std::pair<DocumentEdit, std::string_view>> cases{
      {edit::SetObjectComponents{}, "history-edit"},
      {edit::SetProjectIdentity{}, "history-project-identity"},
      {edit::SetProjectMetadata{}, "history-project-metadata"},
      {edit::MergeProject{}, "history-merge-project"},
      {edit::RestoreSceneContent{}, "history-merge-project"},
      {edit::SetSceneLayers{}, "history-scene-layers"},
      {edit::SetObjectLayers{}, "history-scene-layers"},
      {edit::SetHierarchy{}, "history-hierarchy"},
      {edit::ImportSvg{}, "history-import-svg"},
      {edit::SetAnimation{}, "history-animation"},
      {edit::SetProjectUnit{}, "history-project-unit"},
      {edit::SetReferenceImage{}, "history-reference-image"},
      {edit::SetRenderSettings{}, "history-render-settings"},
      {edit::SetObjectUv{}, "history-uv"},
      {edit::SetMaterials{}, "history-material"},
      {edit::SetObjectTransform{}, "history-transform"},
      {edit::SetObjectTransforms{}, "history-transform"},
      {edit::SetVertexPositions{}, "history-transform"},
      {edit::SetObjectMeshes{}, "history-edit"},
      {edit::SetMeshesAndTransforms{}, "history-transform"},
      {edit::SetSubdivisionLevels{}, "history-edit"},
      {edit::SetObjectVisibilities{}, "history-visibility"},
      {edit::SetHiddenFaces{}, "history-visibility"},
      {edit::CreateObjects{}, "history-create"},
      {edit::DeleteObjects{}, "history-delete"},
      {edit::RenameObject{}, "history-rename-object"},
      {edit::SetObjectVisibility{}, "history-visibility"},
      {edit::Batch{}, "history-visibility"},
      {edit::Batch{{edit::SetObjectVisibility{false, a}, edit::SetObjectVisibility{true, a}}}, "history-visibility"},
      {edit::Batch{{edit::SetObjectVisibility{false, a}, edit::Batch{{edit::SetHiddenFaces{}}}}}, "history-visibility"},
      {edit::Batch{{edit::SetObjectVisibility{false, a}, edit::RenameObject{"x", a}}}, "history-edit"},
      {edit::Batch{{edit::Batch{{edit::RenameObject{"x", a}}}}}, "history-edit"},
  };
  // One row for each kind, the empty batch among them, plus four more batches. A new kind without
  // a row here makes the count fail.
  ASSERT_EQ(cases.size(), kDocumentEditKindCount + 4);
  for (const auto& [edit, label] : cases) {
    EXPECT_EQ(history_label(edit), label) << document_edit_kind_name(edit.kind());
  }
}

TEST(HistoryLabels, UndoAndRedoNameTheForwardEdit) {
  Document document = abc();
  EXPECT_FALSE(undo_label(document).has_value());
  EXPECT_FALSE(redo_label(document).has_value());
  Mesh fewer_faces = object_of(document, kA).mesh;
  // Taking away a face leaves the edge list out of step, so the edges are synchronised before the
  // mesh is committed.
  fewer_faces.faces.pop_back();
  sync_mesh_edges(fewer_faces);
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{fewer_faces, kA}}}, CoalescingKey::none()));
  // The label follows the edit as recorded, not as passed in.
  EXPECT_EQ(undo_label(document), "history-uv");  // prepared into a UV edit
  ASSERT_TRUE(commit_edit(document, edit::DeleteObjects{{kB}}, CoalescingKey::none()));
  EXPECT_EQ(undo_label(document), "history-delete");
  ASSERT_TRUE(undo(document));
  // Undo moves the deletion to the redo side, so its label moves too, and the undo label falls
  // back to the entry beneath.
  EXPECT_EQ(redo_label(document), "history-delete");
  EXPECT_EQ(undo_label(document), "history-uv");
}

// A command's step is named after the command, not after the kind its
// edit became: new meshes bring their UV maps along, which makes a mesh
// edit a UV edit, and a mesh command's step is still "Edit Mesh".
TEST(HistoryLabels, ACommandsStepsTakeItsName) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::DeleteObjects{{kC}}, CoalescingKey::none()));
  // Taken after the deletion, so that the first credit reaches the mesh step and not the step
  // before it.
  const HistoryMark since = history_mark(document);
  Mesh fewer_faces = object_of(document, kA).mesh;
  fewer_faces.faces.pop_back();
  sync_mesh_edges(fewer_faces);
  ASSERT_TRUE(commit_edit(document, edit::SetObjectMeshes{{{fewer_faces, kA}}}, CoalescingKey::none()));
  ASSERT_EQ(undo_label(document), "history-uv");
  // Until now the step had the label of its kind, UV. The credit replaces it with the label of the
  // subdivide command.
  credit_undo_steps(document, since, CommandId::subdivide);
  EXPECT_EQ(undo_label(document), "history-edit");
  // A second credit names nothing that is named already.
  credit_undo_steps(document, HistoryMark{}, CommandId::apply_material);
  // The default mark reaches back to the oldest entry, so this credit goes over both steps. The
  // mesh step already has a name and keeps it.
  EXPECT_EQ(undo_label(document), "history-edit");
  ASSERT_TRUE(undo(document));
  // The name belongs to the entry, so it goes along to the redo stack and comes back with the
  // redo.
  EXPECT_EQ(redo_label(document), "history-edit");
  // The entry before the command kept the name of its kind, and got the
  // second credit only because it had none.
  EXPECT_EQ(undo_label(document), "history-material");
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(undo_label(document), "history-edit");
}

// Commands that make no step of their own name none; every other command's
// name is one of the history's messages.
TEST(HistoryLabels, EveryCommandNamesItsStep) {
  const std::set<std::string_view> names{
      "history-transform",     "history-create",          "history-delete",       "history-edit",
      "history-visibility",    "history-material",        "history-uv",           "history-render-settings",
      "history-project-unit",  "history-reference-image", "history-animation",    "history-import-svg",
      "history-hierarchy",     "history-rename-object",   "history-scene-layers", "history-project-metadata",
      "history-merge-project", "history-project-identity"};
  // Commands expected to have no label. A new command that records no step has to be added here,
  // or the loop below fails for it.
  const std::set<CommandId> stepless{CommandId::ruler,
                                     CommandId::select_edge_loop,
                                     CommandId::select_edge_ring,
                                     CommandId::select_boundary,
                                     CommandId::select_connected,
                                     CommandId::select_coplanar,
                                     CommandId::select_hard_edges,
                                     CommandId::select_open_edges,
                                     CommandId::grow_selection,
                                     CommandId::shrink_selection,
                                     CommandId::copy_uv};
  // The counter is a single byte, so the loop ends only while there are at most 255 commands. Each
  // value below the count must convert to a command, since the result is dereferenced without a
  // test.
  for (std::uint8_t byte = 0; byte < kCommandIdCount; ++byte) {
    const CommandId id = *command_id_from_byte(byte);
    const std::optional<std::string_view> label = command_history_label(id);
    // Compares the two conditions directly, so a label on a stepless command fails just as a
    // missing label on another one does.
    EXPECT_EQ(label.has_value(), !stepless.contains(id)) << get_command_identifier(id);
    if (label) {
      EXPECT_TRUE(names.contains(*label)) << get_command_identifier(id);
    }
  }
  EXPECT_EQ(command_history_label(CommandId::subdivide), "history-edit");
  EXPECT_EQ(command_history_label(CommandId::flip_u), "history-uv");
  EXPECT_EQ(command_history_label(CommandId::apply_material), "history-material");
}

// The clip id is not looked up here, so a test can point the cursor at a clip the document lacks.
AnimationCursor cursor_on(const Uuid& clip, std::int32_t frame, bool auto_key) {
  AnimationCursor cursor;
  cursor.clip_id = clip;
  cursor.frame = frame;
  cursor.auto_key = auto_key;
  return cursor;
}

TEST(AnimationCursor, TransformsAreStagedWithoutHistory) {
  Document document = abc();
  ASSERT_TRUE(commit_edit(document, edit::RenameObject{"R", kA}, CoalescingKey::none()));
  // Leaves an empty undo stack and one redo entry, so that staging can be seen to touch neither.
  ASSERT_TRUE(undo(document));
  document.animation_cursor = cursor_on(id_of(500), 10, false);
  const ProjectModel before = document.model;
  const std::uint64_t revision = document.revision;

  // With a cursor set and auto key off, the transform goes to the overrides and not to the model.
  // It still reports a change and raises the revision, although there is nothing to undo.
  const CommitResult staged = commit_edit(document, edit::SetObjectTransform{kB, moved_to(4)}, CoalescingKey::none());
  ASSERT_TRUE(staged.has_value());
  EXPECT_TRUE(staged->changed);
  EXPECT_TRUE(document.model == before);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.redo_stack.size(), 1u);
  EXPECT_EQ(document.revision, revision + 1);
  EXPECT_EQ(document.transform_overrides.at(kB), moved_to(4));

  // An empty list of transforms counts as a change here too and raises the revision once more.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransforms{}, CoalescingKey::none()).value().changed);
  EXPECT_EQ(document.revision, revision + 2);

  // C exists and is listed first, but the unknown id after it refuses the whole edit. No override
  // may be left for C, so the ids have to be checked before anything is staged.
  const CommitResult missing = commit_edit(
      document, edit::SetObjectTransforms{{{kC, moved_to(1)}, {kMissing, moved_to(1)}}}, CoalescingKey::none());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().object_id, kMissing);
  EXPECT_FALSE(document.transform_overrides.contains(kC));
}

TEST(AnimationCursor, AutoKeyWritesKeysAndSelectsThePrimaryObjectsKeys) {
  Document document = abc();
  TransformAnimationClip clip = new_animation_clip("Take");
  const Uuid clip_id = clip.id;
  document.model.animation.clips.push_back(clip);
  document.selection = objects_selected({kA});
  // The frame lies before the start on purpose; the keys checked below are found at frame 0.
  document.animation_cursor = cursor_on(clip_id, -5, true);
  // An override left from earlier staging, on an object the edit does not name. The commit must
  // clear it as well.
  document.transform_overrides[kC] = moved_to(1);

  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransforms{{{kA, moved_to(2)}, {kB, moved_to(3)}}},
                          CoalescingKey::animation()));
  EXPECT_EQ(object_of(document, kA).transform, Transform{});  // keyed, not moved
  ASSERT_EQ(document.undo_stack.size(), 1u);
  // The transform edit was turned into an animation edit before it was recorded, so undo takes
  // back the keys.
  EXPECT_TRUE(document.undo_stack.back().forward.is<edit::SetAnimation>());
  EXPECT_TRUE(document.transform_overrides.empty());
  const TransformAnimationClip& keyed = document.model.animation.clips.front();
  // One track for each object named, in the order of the edit.
  ASSERT_EQ(keyed.tracks.size(), 2u);
  EXPECT_EQ(keyed.tracks[0].target_object_id, kA);
  EXPECT_EQ(keyed.tracks[0].position_keys.at(0).frame, 0);
  EXPECT_EQ(keyed.tracks[0].position_keys.at(0).value, (Vector3{2, 0, 0}));
  ASSERT_TRUE(document.pending_key_selection.has_value());
  // B was keyed too, but only the three keys of A are to be selected, because A is the active
  // object.
  EXPECT_EQ(*document.pending_key_selection,
            (IdSet{keyed.tracks[0].position_keys[0].id, keyed.tracks[0].rotation_keys[0].id,
                   keyed.tracks[0].scale_keys[0].id}));
}

TEST(AnimationCursor, AutoKeyWithoutItsClipMovesTheObject) {
  Document document = abc();
  // No clip has this id, so there is nowhere to write keys and the commit moves the object like an
  // ordinary edit. With auto key off, the same unknown id still led to staging.
  document.animation_cursor = cursor_on(id_of(500), 3, true);
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransform{kA, moved_to(2)}, CoalescingKey::none()));
  EXPECT_EQ(object_of(document, kA).transform, moved_to(2));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
