/*
 * Exercises renaming, deleting, reparenting, grouping and ungrouping on a small scene of four
 * objects, along with the helpers that trim white space and make names unique. The fixture builds
 * a new document for each test, and the tests read back the result's changed flag or error id, the
 * objects and the undo stack. Where objects move between parents, world matrices are recorded
 * first and compared afterwards, since the placement has to hold while the parent changes. Several
 * tests then undo their steps and compare the objects with a copy saved earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/command/scene_object_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;
using test::object_order;

// kMissing belongs to no object in the scene, so an error that carries it shows which id the
// operation could not find.
const Uuid kRoot = id_of(1), kChild = id_of(2), kGrandchild = id_of(3), kOther = id_of(4), kMissing = id_of(99);

// Root > Child > Grandchild, and Other at the top level; every object
// placed, turned and scaled differently so placements are not trivial.
Document scene() {
  SceneObject root = test::edit_test_object(kRoot, "Root");
  root.transform = Transform{{1, 2, 3}, {0.3f, 0, 0.2f}, {2, 2, 2}};
  SceneObject child = test::edit_test_object(kChild, "Child");
  child.parent_id = kRoot;
  child.transform = Transform{{0, 1, 0}, {0, 0.5f, 0}, {1, 3, 1}};
  child.pivot = {0.5f, 0.5f, 0.5f};
  SceneObject other = test::edit_test_object(kOther, "Other");
  other.transform = Transform{{-4, 0, 1}, {0, 0, -0.7f}, {0.5f, 0.5f, 0.5f}};
  SceneObject grandchild = test::edit_test_object(kGrandchild, "Grandchild");
  grandchild.parent_id = kChild;
  grandchild.transform.position = {0, 0, 2};
  // Document order differs from hierarchy order on purpose.
  return test::document_with_objects({grandchild, root, other, child});
}

class SceneObjectOperations : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the seeded id source is in place before scene()
  // runs; swapping the two would build the scene without it.
  ScopedSeededIds ids_{5};
  Document document_ = scene();
};

TEST_F(SceneObjectOperations, RenameTrimsAndSkipsNoChange) {
  // The blank name is settled before the object is looked up: text that trims to nothing is a
  // success without change, while a real name for the same unknown id is an error.
  const auto blank = rename_object(document_, kMissing, " \t\u3000 ");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->changed);

  EXPECT_EQ(rename_object(document_, kMissing, "Name").error().object_id, kMissing);

  // Only outer white space differs from the stored name, so this trims to "Root" and must not add
  // an undo step.
  const auto same = rename_object(document_, kRoot, "  Root\u00A0");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->changed);
  EXPECT_TRUE(document_.undo_stack.empty());

  // Set to a real key so that the check after the rename can show it was cleared.
  document_.last_coalescing_key = CoalescingKey::animation();
  // The line feed, the outer spaces and U+2028 go, while the space between the words stays.
  const auto renamed = rename_object(document_, kRoot, "\n Base plate \u2028");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(renamed->changed);
  EXPECT_EQ(object_of(document_, kRoot).name, "Base plate");
  EXPECT_EQ(document_.last_coalescing_key, CoalescingKey::none());
  ASSERT_TRUE(rename_object(document_, kRoot, "Base"));
  EXPECT_EQ(document_.undo_stack.size(), 2u);  // standalone steps never merge
  // One undo takes back only the second rename, so the name returns to "Base plate" and not to
  // "Root".
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(object_of(document_, kRoot).name, "Base plate");
}

// White space is matched by whole code points at both ends, and inner spaces stay. The rows with
// cut-off sequences guard the ends of the text: E3 80 are the first two of the three bytes of
// U+3000 (E3 80 80), so they are kept as text while the plain space before them goes. In the same
// way a lone C2 is not taken for the start of U+00A0 (C2 A0).
TEST(TrimUnicodeWhiteSpace, Table) {
  const struct {
    std::string_view text, trimmed;
  } rows[]{
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \x0D", "x"},
      {"\u00A0\u1680\u2000\u200A\u202F\u205F\u3000x\u2029\u0085", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"caf\u00E9 ", "caf\u00E9"},
      {" \xFF ", "\xFF"},  // an invalid byte counts as text
      {" \xE3\x80", "\xE3\x80"},
      {"\xC2 ", "\xC2"},
      // Overlong forms of a space, a line feed and U+3000 are text, not
      // white space.
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
      {"\xE0\x80\x8Ax\xE0\x80\xA0", "\xE0\x80\x8Ax\xE0\x80\xA0"},
      {"\xF0\x83\x80\x80x", "\xF0\x83\x80\x80x"},
  };
  for (const auto& row : rows) EXPECT_EQ(trim_unicode_white_space(row.text), row.trimmed) << row.text;
}

TEST_F(SceneObjectOperations, DeleteTakesTheSubtreeInDocumentOrder) {
  EXPECT_EQ(delete_outliner_objects(document_, kMissing).error().object_id, kMissing);

  const auto result = delete_outliner_objects(document_, kRoot);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(object_order(document_), std::vector<Uuid>{kOther});
  ASSERT_EQ(document_.undo_stack.size(), 1u);
  const auto* deletion = document_.undo_stack.back().forward.get_if<edit::DeleteObjects>();
  ASSERT_NE(deletion, nullptr);  // no track: the deletion alone
  // Only Root was named, but Child and Grandchild go with it. The ids follow the document order
  // Grandchild, Root, Other, Child with Other left out, not the order from parent to child.
  EXPECT_EQ(deletion->object_ids, (std::vector<Uuid>{kGrandchild, kRoot, kChild}));
  ASSERT_TRUE(undo(document_));
  // Undo puts each object back at its old index, so Other is again between Root and Child.
  EXPECT_EQ(object_order(document_), (std::vector<Uuid>{kGrandchild, kRoot, kOther, kChild}));
}

TEST_F(SceneObjectOperations, DeletePrunesTracksAndKeepsTheSchemaVersion) {
  // One track belongs to Child, which is deleted, and one to Other, which stays. The second clip
  // has no tracks at all and still has to survive the pruning.
  TransformAnimationClip clip = new_animation_clip("Clip");
  key_object_transform(clip, kChild, 0, Transform{}, KeyInterpolation::linear);
  key_object_transform(clip, kOther, 0, Transform{}, KeyInterpolation::linear);
  // Set by hand so that a library rebuilt with a different version during the pruning would be
  // noticed.
  document_.model.animation.schema_version = 5;
  document_.model.animation.clips = {clip, new_animation_clip("Empty")};

  ASSERT_TRUE(delete_outliner_objects(document_, kChild));
  EXPECT_EQ(object_order(document_), (std::vector<Uuid>{kRoot, kOther}));
  const auto* batch = document_.undo_stack.back().forward.get_if<edit::Batch>();
  ASSERT_NE(batch, nullptr);
  // The deletion and the pruned animation share one undo step, the deletion first; undoing one
  // without the other would leave the tracks and objects out of step.
  ASSERT_EQ(batch->edits.size(), 2u);
  EXPECT_TRUE(batch->edits[0].is<edit::DeleteObjects>());
  EXPECT_TRUE(batch->edits[1].is<edit::SetAnimation>());
  const AnimationLibrary& library = document_.model.animation;
  EXPECT_EQ(library.schema_version, 5u);
  ASSERT_EQ(library.clips.size(), 2u);
  ASSERT_EQ(library.clips[0].tracks.size(), 1u);
  EXPECT_EQ(library.clips[0].tracks[0].target_object_id, kOther);
}

TEST_F(SceneObjectOperations, DeleteEndsOnLoopingChildrenLists) {
  // Children lists that point back up (and at a missing id) are walked once.
  for (SceneObject& object : document_.model.objects) {
    if (object.id == kGrandchild) object.children_ids = {kRoot, kMissing};
  }
  // The walk goes from Child to Grandchild and from there up to Root, so Root is deleted too and
  // only Other remains. Root's own list leads to Child again, which must not start another round,
  // and the unknown id is no error here.
  ASSERT_TRUE(delete_outliner_objects(document_, kChild));
  EXPECT_EQ(object_order(document_), std::vector<Uuid>{kOther});
}

Affine3 world_of(const Document& document, const Uuid& id) {
  const auto world = object_world_matrix(document.model.objects, id);
  // EXPECT and not ASSERT, because a fatal check cannot return from a function with a value; after
  // a failure the default matrix lets the test go on.
  EXPECT_TRUE(world);
  return world.value_or(Affine3{});
}

// Compares the matrices vector by vector within 1e-4, since a local transform recomputed in floats
// gives the world matrix back only approximately.
void expect_same_placement(const Affine3& a, const Affine3& b) {
  for (const auto& [u, v] : {std::pair{a.x, b.x}, std::pair{a.y, b.y}, std::pair{a.z, b.z}, std::pair{a.t, b.t}}) {
    EXPECT_NEAR(u.x, v.x, 1e-4f);
    EXPECT_NEAR(u.y, v.y, 1e-4f);
    EXPECT_NEAR(u.z, v.z, 1e-4f);
  }
}

TEST_F(SceneObjectOperations, ReparentKeepsTheWorldPlacement) {
  const Affine3 child_world = world_of(document_, kChild);
  // Grandchild is not moved itself, so its placement holds only if the new transform of Child is
  // right.
  const Affine3 grandchild_world = world_of(document_, kGrandchild);
  const std::vector<SceneObject> original = document_.model.objects;
  document_.last_coalescing_key = CoalescingKey::gizmo_drag();

  ASSERT_TRUE(set_object_parent(document_, kChild, kOther));
  // The link is stored on both sides, so the child's parent_id, the new parent's list and the old
  // parent's list all have to change together.
  EXPECT_EQ(object_of(document_, kChild).parent_id, kOther);
  EXPECT_EQ(object_of(document_, kOther).children_ids, std::vector<Uuid>{kChild});
  EXPECT_TRUE(object_of(document_, kRoot).children_ids.empty());
  expect_same_placement(world_of(document_, kChild), child_world);
  expect_same_placement(world_of(document_, kGrandchild), grandchild_world);
  EXPECT_EQ(document_.last_coalescing_key, CoalescingKey::none());

  // Another child of Other is appended after the first.
  ASSERT_TRUE(set_object_parent(document_, kRoot, kOther));
  EXPECT_EQ(object_of(document_, kOther).children_ids, (std::vector<Uuid>{kChild, kRoot}));

  ASSERT_TRUE(set_object_parent(document_, kChild, std::nullopt));
  EXPECT_FALSE(object_of(document_, kChild).parent_id);
  // Without a parent, Child's own transform has to carry the whole placement that Root and then
  // Other had a share in.
  expect_same_placement(world_of(document_, kChild), child_world);

  // One undo for each of the three moves; afterwards parents, lists and transforms must equal the
  // saved copy exactly, without a tolerance.
  ASSERT_TRUE(undo(document_));
  ASSERT_TRUE(undo(document_));
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(document_.model.objects, original);
}

// The sidebar's Parent and Unparent: several objects in one undo step, each
// keeping its place in the world; a refused one keeps its parent.
TEST_F(SceneObjectOperations, ReparentSeveralIsOneStep) {
  const Affine3 child_world = world_of(document_, kChild);
  const Affine3 grandchild_world = world_of(document_, kGrandchild);
  const std::vector<SceneObject> original = document_.model.objects;

  // Other is the new parent, so Other in the list is refused without an
  // error; Grandchild and Child move, in that order.
  const std::vector<Uuid> moved{kGrandchild, kOther, kChild};
  const CommitResult result = set_objects_parent(document_, moved, kOther);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changed);
  // Grandchild is listed before Child and is appended before it, so the list follows the order of
  // the request and not that of the document.
  EXPECT_EQ(object_of(document_, kOther).children_ids, (std::vector<Uuid>{kGrandchild, kChild}));
  EXPECT_EQ(object_of(document_, kGrandchild).parent_id, kOther);
  // Grandchild is listed itself, so it leaves Child instead of riding along with it. Grouping
  // differs here: it keeps a listed descendant under its listed ancestor.
  EXPECT_TRUE(object_of(document_, kChild).children_ids.empty());
  expect_same_placement(world_of(document_, kChild), child_world);
  expect_same_placement(world_of(document_, kGrandchild), grandchild_world);
  EXPECT_EQ(document_.undo_stack.size(), 1u);

  // Other already has no parent, so only Grandchild and Child move, and the call still counts as a
  // change.
  ASSERT_TRUE(set_objects_parent(document_, moved, std::nullopt));
  for (const Uuid& id : moved) EXPECT_FALSE(object_of(document_, id).parent_id);
  expect_same_placement(world_of(document_, kGrandchild), grandchild_world);

  const auto nothing = set_objects_parent(document_, moved, std::nullopt);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->changed);
  // One unknown id fails the whole call: the stack still holds two steps afterwards, so Child was
  // not moved either.
  EXPECT_EQ(set_objects_parent(document_, std::vector<Uuid>{kChild, kMissing}, kRoot).error().object_id, kMissing);
  EXPECT_EQ(document_.undo_stack.size(), 2u);

  ASSERT_TRUE(undo(document_));
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(document_.model.objects, original);
}

TEST_F(SceneObjectOperations, ReparentRefusalsAndErrors) {
  // Asks for an empty undo stack as well, so it can hold only as long as no earlier call in this
  // test has added a step.
  const auto unchanged = [&](const CommitResult& result) {
    return result.has_value() && !result->changed && document_.undo_stack.empty();
  };
  EXPECT_TRUE(unchanged(set_object_parent(document_, kChild, kChild)));
  // Grandchild is below Root, so this parent would close a loop.
  EXPECT_TRUE(unchanged(set_object_parent(document_, kRoot, kGrandchild)));
  EXPECT_TRUE(unchanged(set_object_parent(document_, kChild, kRoot)));         // already its parent
  EXPECT_TRUE(unchanged(set_object_parent(document_, kOther, std::nullopt)));  // has none
  // An unknown id is an error whether it names the parent or the object to move, unlike the
  // refusals above, which succeed without a change.
  EXPECT_EQ(set_object_parent(document_, kOther, kMissing).error().object_id, kMissing);
  EXPECT_EQ(set_object_parent(document_, kMissing, kOther).error().object_id, kMissing);

  // A requested parent whose chain names a missing object fails with it; one
  // whose chain loops is refused.
  for (SceneObject& object : document_.model.objects) {
    // Written straight into the model, past the undo stack, so unchanged() can still be used
    // below.
    if (object.id == kRoot) object.parent_id = id_of(77);
  }
  // The walk up goes Grandchild, Child, Root and then id 77; the error names that last id and not
  // the requested parent.
  EXPECT_EQ(set_object_parent(document_, kOther, kGrandchild).error().object_id, id_of(77));
  for (SceneObject& object : document_.model.objects) {
    // The chain now runs Child, Root, Grandchild and back to Child, so a walk up has no top to end
    // at and has to notice the repeat.
    if (object.id == kRoot) object.parent_id = kGrandchild;
  }
  EXPECT_TRUE(unchanged(set_object_parent(document_, kOther, kChild)));

  // A parent that cannot be inverted (zero scale) keeps things as they are.
  Document flat = scene();
  for (SceneObject& object : flat.model.objects) {
    // A single zero axis is enough: the determinant becomes 0, and without an inverse no local
    // transform can be worked out from the world placement.
    if (object.id == kOther) object.transform.scale = {1, 0, 1};
  }
  const auto refused = set_object_parent(flat, kChild, kOther);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->changed);
  EXPECT_EQ(object_of(flat, kChild).parent_id, kRoot);
}

// Group gathers the topmost listed objects under a new empty in one step,
// everything keeping its place in the world; Ungroup hands the children to
// the group's parent and removes it, again in one step.
TEST_F(SceneObjectOperations, GroupAndUngroupKeepTheWorldPlacement) {
  // The caller supplies the group's id, which lets the test find the group afterwards.
  const Uuid group = id_of(50);
  // The document order is Other before Child, the reverse of this list, so the check of
  // children_ids below can tell the two orders apart.
  const std::vector<Uuid> ids{kChild, kOther, kGrandchild};
  std::vector<Affine3> worlds;
  for (const Uuid& id : ids) worlds.push_back(world_of(document_, id));
  for (SceneObject& object : document_.model.objects) {
    // Only Other is given this layer, so the group's layer shows which object it was taken from.
    if (object.id == kOther) object.layer_id = id_of(60);
  }
  document_.model.objects[0].name = "Group";  // taken: the group is "Group 2"
  // Saved after the edits made by hand above, because those are not undo steps and stay in place
  // when the grouping is undone.
  const std::vector<SceneObject> before = document_.model.objects;

  const CommitResult grouped = group_objects(document_, ids, group, "Group");
  ASSERT_TRUE(grouped);
  EXPECT_TRUE(grouped->changed);
  EXPECT_EQ(document_.undo_stack.size(), 1u);
  // Refers into the document's objects, so it must not be used once the ungrouping below has
  // removed the group.
  const SceneObject& made = object_of(document_, group);
  EXPECT_EQ(made.name, "Group 2");
  EXPECT_EQ(made.layer_id, id_of(60));  // Other's, the first in document order
  EXPECT_FALSE(made.parent_id);         // Child and Other had no shared parent
  EXPECT_TRUE(is_empty_object(made));
  EXPECT_EQ(made.components, SceneComponents{});  // drawn and picked as a node
  // Grandchild goes with Child; the two gathered come in document order.
  EXPECT_EQ(made.children_ids, (std::vector<Uuid>{kOther, kChild}));
  EXPECT_EQ(object_of(document_, kGrandchild).parent_id, kChild);
  EXPECT_TRUE(object_of(document_, kRoot).children_ids.empty());
  // The group sits midway between the pivots of Child and Other, unturned and unscaled. Grandchild
  // does not count towards the centre, as it only comes along with Child. The positions are read
  // from the saved objects, as they were before the grouping.
  const Vector3 centre =
      (*object_pivot_world_position(before, kChild) + *object_pivot_world_position(before, kOther)) * 0.5f;
  expect_same_placement(world_of(document_, group), Affine3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, centre});
  for (std::size_t i = 0; i < ids.size(); ++i) expect_same_placement(world_of(document_, ids[i]), worlds[i]);

  const CommitResult ungrouped = ungroup_objects(document_, std::vector<Uuid>{kRoot, group});
  ASSERT_TRUE(ungrouped);
  EXPECT_TRUE(ungrouped->changed);
  EXPECT_EQ(find_object(document_.model, group), nullptr);
  // The children go to the group's parent, which is none, so Child ends at the top level and not
  // back under Root.
  EXPECT_FALSE(object_of(document_, kChild).parent_id);
  EXPECT_FALSE(object_of(document_, kOther).parent_id);
  EXPECT_NE(find_object(document_.model, kRoot), nullptr);  // not an empty: left alone
  for (std::size_t i = 0; i < ids.size(); ++i) expect_same_placement(world_of(document_, ids[i]), worlds[i]);

  // The first undo brings the group back with its children in order; the second takes the grouping
  // itself back.
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(object_of(document_, group).children_ids, (std::vector<Uuid>{kOther, kChild}));
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(document_.model.objects, before);
}

TEST_F(SceneObjectOperations, GroupUnderASharedParentAndNestedUngroup) {
  const Uuid inner = id_of(51), outer = id_of(52);
  const Affine3 grandchild_world = world_of(document_, kGrandchild);
  ASSERT_TRUE(group_objects(document_, std::vector<Uuid>{kGrandchild}, inner, "Group"));
  EXPECT_EQ(object_of(document_, inner).parent_id, kChild);  // its only object's parent
  EXPECT_EQ(object_of(document_, kChild).children_ids, std::vector<Uuid>{inner});
  // The chain is now Child, outer, inner, Grandchild. The inner group already holds the name
  // "Group", so this one gets the next free number.
  ASSERT_TRUE(group_objects(document_, std::vector<Uuid>{inner}, outer, "Group"));
  EXPECT_EQ(object_of(document_, outer).name, "Group 2");
  expect_same_placement(world_of(document_, kGrandchild), grandchild_world);
  const std::vector<SceneObject> grouped = document_.model.objects;

  // Both listed: the grandchild ends under Child again, where it started.
  ASSERT_TRUE(ungroup_objects(document_, std::vector<Uuid>{inner, outer}));
  EXPECT_EQ(find_object(document_.model, inner), nullptr);
  EXPECT_EQ(find_object(document_.model, outer), nullptr);
  // The outer group goes as well, so Grandchild has to pass over both and land under Child,
  // whichever group is handled first.
  EXPECT_EQ(object_of(document_, kGrandchild).parent_id, kChild);
  EXPECT_EQ(object_of(document_, kChild).children_ids, std::vector<Uuid>{kGrandchild});
  expect_same_placement(world_of(document_, kGrandchild), grandchild_world);
  // A single undo restores both groups, so ungrouping a nested pair is one step.
  ASSERT_TRUE(undo(document_));
  EXPECT_EQ(document_.model.objects, grouped);
}

TEST_F(SceneObjectOperations, GroupAndUngroupRefusals) {
  const auto unchanged = [&](const CommitResult& result) {
    return result.has_value() && !result->changed && document_.undo_stack.empty();
  };
  // Grouping an empty list is a success without change, not an error.
  EXPECT_TRUE(unchanged(group_objects(document_, {}, id_of(50), "Group")));
  EXPECT_TRUE(unchanged(ungroup_objects(document_, std::vector<Uuid>{kRoot, kChild})));  // not empties
  EXPECT_EQ(group_objects(document_, std::vector<Uuid>{kOther, kMissing}, id_of(50), "Group").error().object_id,
            kMissing);
  // The id for the new group has to be unused; Root's id is turned down, and the error names it.
  EXPECT_EQ(group_objects(document_, std::vector<Uuid>{kOther}, kRoot, "Group").error().object_id, kRoot);
  EXPECT_EQ(ungroup_objects(document_, std::vector<Uuid>{kMissing}).error().object_id, kMissing);
  EXPECT_TRUE(document_.undo_stack.empty());

  // A group whose parent cannot take its children (zero scale) stays.
  ASSERT_TRUE(group_objects(document_, std::vector<Uuid>{kOther}, id_of(50), "Group"));
  // The group is moved while Root can still be inverted. With the zero scale set first, this move
  // would itself be refused.
  ASSERT_TRUE(set_object_parent(document_, id_of(50), kRoot));
  for (SceneObject& object : document_.model.objects) {
    if (object.id == kRoot) object.transform.scale = {1, 0, 1};
  }
  const auto kept = ungroup_objects(document_, std::vector<Uuid>{id_of(50)});
  ASSERT_TRUE(kept);
  // The flag is read directly because unchanged() also wants an empty undo stack, and two steps
  // are on it by now.
  EXPECT_FALSE(kept->changed);
  EXPECT_NE(find_object(document_.model, id_of(50)), nullptr);
}

// The set is both input and output: each result is added to it. That is why the second request for
// "Shape" gives "Shape 4", as 2 was taken at the start and 3 by the first call. Names are compared
// with their case, so "shape" is free and gets no number.
TEST(MakeUniqueName, CountsFromTwoAndRecordsTheResult) {
  std::unordered_set<std::string> taken{"Shape", "Shape 2"};
  EXPECT_EQ(make_unique_name("Shape", taken), "Shape 3");
  EXPECT_TRUE(taken.contains("Shape 3"));
  EXPECT_EQ(make_unique_name("shape", taken), "shape");
  EXPECT_EQ(make_unique_name("Shape", taken), "Shape 4");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
