/*
 * Checks how copies of objects or faces, and parts split off from an object, are named, linked,
 * selected and undone. The tests build documents of named boxes, run duplicate_selection or
 * separate_faces, and inspect the objects appended at the end of the model. New objects become the
 * selection, so a second call works on the result of the first. Copies get new ids, and references
 * such as hidden faces and aim targets have to follow them.
 */
#include "rulka/core/command/duplicate_separate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::first_face_ids;
using test::id_of;
using test::object_of;
using test::outcome_is;
using test::selection_of;

// A counter is a space followed by digits, with an optional plus, whose value fits 32 unsigned
// bits and is at least 2. So 4294967295 is cut, while 4294967296 is one too large and stays.
// Leading zeros do not matter: 007 reads as 7. Nothing is cut when no name would remain before the
// space, as in " 5".
TEST(TrailingCounter, CutsOnlyCountersFromTwoUp) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Box 3", "Box"},     {"Box +7", "Box"},    {"Box 1", "Box 1"},        {"Box 0", "Box 0"},
      {"Box", "Box"},       {" 5", " 5"},         {"Box 4294967295", "Box"}, {"Box 4294967296", "Box 4294967296"},
      {"Box 2x", "Box 2x"}, {"Box -3", "Box -3"}, {"Box +", "Box +"},        {"Big Box 12", "Big Box"},
      {"Box ", "Box "},     {"Box 007", "Box"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(name_without_trailing_counter(name), base) << name;
}

Document boxes_document(std::vector<std::string> names) {
  std::vector<SceneObject> objects;
  // Ids count from 1, so names[0] becomes the object id_of(1), names[1] becomes id_of(2), and so
  // on.
  for (std::size_t i = 0; i < names.size(); ++i) objects.push_back(edit_test_object(id_of(i + 1), names[i]));
  return document_with_objects(std::move(objects));
}

// The number 2 is taken, so the first copy of "Box" is "Box 3". That copy is then the selection;
// its base name is again "Box", and with 2 and 3 in use the next one is "Box 4".
TEST(DuplicateSelection, CopiesCountOnFromTheBaseName) {
  ScopedSeededIds ids(7);
  Document document = boxes_document({"Box", "Box 2"});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  ASSERT_EQ(document.model.objects.size(), 3u);
  // Use this reference only until the next duplicate: that call grows the objects vector, which
  // may move its elements. The later check therefore asks for back() again.
  const SceneObject& copy = document.model.objects[2];
  EXPECT_EQ(copy.name, "Box 3");
  EXPECT_EQ(document.selection.object_ids, IdSet{copy.id});
  EXPECT_EQ(document.selection.active_object_id, copy.id);

  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  EXPECT_EQ(document.model.objects.back().name, "Box 4");

  // A trailing 1 is not a counter, so the base name is the whole "Box 1" and the copy's number is
  // added after it.
  Document ones = boxes_document({"Box 1"});
  ones.selection = selection_of(SelectionMode::object, {id_of(1)});
  EXPECT_TRUE(outcome_is(duplicate_selection(ones), true));
  EXPECT_EQ(ones.model.objects.back().name, "Box 1 2");
}

TEST(DuplicateSelection, ObjectCopyKeepsEverythingButIdsAndChildren) {
  ScopedSeededIds ids(7);
  std::vector<SceneObject> objects{edit_test_object(id_of(1), "Parent"), edit_test_object(id_of(2), "Child"),
                                   edit_test_object(id_of(3), "Other")};
  objects[1].parent_id = id_of(1);
  objects[1].transform.position = {1, 2, 3};
  objects[1].pivot = {0.5f, 0, 0};
  objects[1].subdivision_level = 2;
  objects[1].is_visible = false;
  objects[1].layer_id = kDefaultLayerId;
  // Hidden faces are stored by id, and the copy's faces get new ids. The set therefore has to be
  // translated; face 4 is checked in both meshes by its index.
  objects[1].hidden_face_ids = {objects[1].mesh.faces[4].id};
  objects[1].quick_palette_material_ids = std::vector<Uuid>{};
  objects[1].components = SceneComponents{};
  // This aim points at an object that is copied in the same call, so the child's copy must aim at
  // the parent's copy.
  objects[1].components->aim = AimConstraint{id_of(1)};
  objects[0].components = SceneComponents{};
  // This aim points at an object outside the selection, so the copy keeps the source's target.
  objects[0].components->aim = AimConstraint{id_of(3)};
  Document document = document_with_objects(std::move(objects));
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});

  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  ASSERT_EQ(document.model.objects.size(), 5u);
  const SceneObject& parent_copy = document.model.objects[3];
  const SceneObject& child_copy = document.model.objects[4];
  const SceneObject& child = object_of(document, id_of(2));
  EXPECT_EQ(parent_copy.name, "Parent 2");
  EXPECT_EQ(child_copy.name, "Child 2");
  // The copy stays under the source parent; aim references among the copies move.
  EXPECT_EQ(child_copy.parent_id, id_of(1));
  // The child's copy hangs under the source parent, so the parent's copy has no children to list.
  EXPECT_TRUE(parent_copy.children_ids.empty());
  EXPECT_EQ(child_copy.components->aim->target_id, parent_copy.id);
  EXPECT_EQ(parent_copy.components->aim->target_id, id_of(3));
  EXPECT_EQ(child_copy.transform, child.transform);
  EXPECT_EQ(child_copy.pivot, child.pivot);
  EXPECT_EQ(child_copy.subdivision_level, 2);
  EXPECT_FALSE(child_copy.is_visible);
  EXPECT_EQ(child_copy.layer_id, kDefaultLayerId);
  EXPECT_EQ(child_copy.quick_palette_material_ids, std::vector<Uuid>{});
  EXPECT_EQ(child_copy.hidden_face_ids, IdSet{child_copy.mesh.faces[4].id});
  ASSERT_EQ(child_copy.mesh.vertices.size(), child.mesh.vertices.size());
  // Ids are new but the order is kept, which is what lets the checks compare vertices and faces by
  // index.
  EXPECT_NE(child_copy.mesh.faces[0].id, child.mesh.faces[0].id);
  EXPECT_EQ(child_copy.mesh.vertices[3].position, child.mesh.vertices[3].position);
  EXPECT_EQ(child_copy.uv_workspace.maps.size(), child.uv_workspace.maps.size());
  // Two copies: both selected, none active.
  EXPECT_EQ(document.selection.object_ids, (IdSet{parent_copy.id, child_copy.id}));
  EXPECT_EQ(document.selection.active_object_id, std::nullopt);
  EXPECT_EQ(document.undo_stack.size(), 1u);
  // Both copies came from one step, so a single undo takes the model from 5 objects back to 3.
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.objects.size(), 3u);
}

TEST(DuplicateSelection, ObjectCopyCopiesTransformTracksInTheSameStep) {
  ScopedSeededIds ids(7);
  Document document = boxes_document({"Box", "Other"});
  TransformAnimationClip clip;
  clip.id = id_of(50);
  ObjectTransformTrack track;
  track.id = id_of(60);
  track.target_object_id = id_of(1);
  track.position_keys.push_back(VectorKeyframe{});
  ObjectTransformTrack other = track;
  other.id = id_of(61);
  other.target_object_id = id_of(2);
  // Only the first object is duplicated below. Its track gains a copy at the end of this clip,
  // giving 3 tracks, and the track of the second object must not be copied.
  clip.tracks = {track, other};
  TransformAnimationClip empty_clip;
  empty_clip.id = id_of(51);
  document.model.animation.clips = {clip, empty_clip};
  document.selection = selection_of(SelectionMode::object, {id_of(1)});

  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  const Uuid copy_id = document.model.objects.back().id;
  const auto& tracks = document.model.animation.clips[0].tracks;
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[2].target_object_id, copy_id);
  EXPECT_EQ(tracks[2].position_keys, track.position_keys);
  EXPECT_NE(tracks[2].id, track.id);
  EXPECT_TRUE(document.model.animation.clips[1].tracks.empty());
  EXPECT_EQ(document.undo_stack.size(), 1u);
  // The new object and its track share one undo entry; undoing must not leave a track whose target
  // is gone.
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.animation.clips[0].tracks.size(), 2u);

  // Without tracks the step holds the create edit alone.
  document.selection = selection_of(SelectionMode::object, {id_of(2)});
  // This drops the track of object 2, which is the one selected now. The remaining track belongs
  // to object 1, so the duplicate has no animation to copy.
  document.model.animation.clips[0].tracks.pop_back();
  const AnimationLibrary library = document.model.animation;
  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  EXPECT_EQ(document.model.animation, library);
}

TEST(DuplicateSelection, FaceModeCopiesSelectedFacesOfEachObject) {
  ScopedSeededIds ids(7);
  Document document = boxes_document({"Box", "Ball", "Cone"});
  SceneObject& box = document.model.objects[0];
  // Faces 1 and 4 are hidden, and faces 1 and 2 are selected. Face 1 is in both sets and becomes
  // face 0 of the copy, so the copy has exactly one hidden face.
  box.hidden_face_ids = {box.mesh.faces[1].id, box.mesh.faces[4].id};
  const IdSet box_faces = {box.mesh.faces[1].id, box.mesh.faces[2].id};
  IdSet faces = box_faces;
  // Box and Cone have selected faces but Ball has none, so three selected objects yield two
  // copies.
  faces.insert(document.model.objects[2].mesh.faces[0].id);
  document.selection = selection_of(SelectionMode::face, {id_of(1), id_of(2), id_of(3)}, {}, {}, faces);

  EXPECT_TRUE(outcome_is(duplicate_selection(document), true));
  ASSERT_EQ(document.model.objects.size(), 5u);
  const SceneObject& box_copy = document.model.objects[3];
  EXPECT_EQ(box_copy.name, "Box Copy");
  EXPECT_EQ(document.model.objects[4].name, "Cone Copy");
  ASSERT_EQ(box_copy.mesh.faces.size(), 2u);
  EXPECT_EQ(box_copy.hidden_face_ids, IdSet{box_copy.mesh.faces[0].id});
  EXPECT_FALSE(box_copy.components.has_value());
  EXPECT_EQ(document.selection.mode, SelectionMode::object);
  // Unlike two copies made in object mode, which leave no active object, face mode makes the first
  // copy active.
  EXPECT_EQ(document.selection.active_object_id, box_copy.id);
  EXPECT_EQ(document.selection.object_ids.size(), 2u);

  Document none = boxes_document({"Box"});
  // The id 999 matches no face of the box, so there is nothing to copy and no undo entry is made.
  none.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {id_of(999)});
  EXPECT_TRUE(outcome_is(duplicate_selection(none), false));
  EXPECT_TRUE(none.undo_stack.empty());
  none.selection.mode = SelectionMode::edge;
  EXPECT_TRUE(outcome_is(duplicate_selection(none), false));
}

TEST(SeparateFaces, MovesSelectedFacesIntoAPart) {
  ScopedSeededIds ids(7);
  // The name "Box Part" is occupied in advance, which forces the new part on to "Box Part 2".
  Document document = boxes_document({"Box", "Box Part"});
  SceneObject& box = document.model.objects[0];
  // Face 0 is hidden and is among the two faces moved, so it must arrive in the part still hidden,
  // under its new id.
  box.hidden_face_ids = {box.mesh.faces[0].id};
  const IdSet moved = first_face_ids(box, 2);
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, moved);

  EXPECT_TRUE(outcome_is(separate_faces(document), true));
  ASSERT_EQ(document.model.objects.size(), 3u);
  const SceneObject& part = document.model.objects[2];
  EXPECT_EQ(part.name, "Box Part 2");
  EXPECT_EQ(part.mesh.faces.size(), 2u);
  EXPECT_EQ(part.hidden_face_ids, IdSet{part.mesh.faces[0].id});
  // The source is looked up again by id because adding the part may have moved the objects that
  // the box reference pointed into. Of its 6 faces, 2 have left.
  EXPECT_EQ(object_of(document, id_of(1)).mesh.faces.size(), 4u);
  EXPECT_EQ(document.selection.mode, SelectionMode::object);
  EXPECT_EQ(document.selection.object_ids, IdSet{part.id});
  EXPECT_EQ(document.selection.active_object_id, part.id);
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

TEST(SeparateFaces, PreconditionsAndMissingSource) {
  Document document = boxes_document({"Box", "Other"});
  const IdSet all = first_face_ids(document.model.objects[0], 6);
  // Two selected objects, and after that object mode, are plain refusals with no change. A single
  // selected id that the model lacks is an error instead, and it carries that id.
  document.selection = selection_of(SelectionMode::face, {id_of(1), id_of(2)}, {}, {}, all);
  EXPECT_TRUE(outcome_is(separate_faces(document), false));
  document.selection = selection_of(SelectionMode::object, {id_of(1)}, {}, {}, all);
  EXPECT_TRUE(outcome_is(separate_faces(document), false));
  document.selection = selection_of(SelectionMode::face, {id_of(9)}, {}, {}, all);
  const EditOutcome missing = separate_faces(document);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().object_id, id_of(9));
  EXPECT_TRUE(document.undo_stack.empty());

  // Every face moves: the source keeps an empty mesh.
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, all);
  EXPECT_TRUE(outcome_is(separate_faces(document), true));
  EXPECT_TRUE(object_of(document, id_of(1)).mesh.faces.empty());
  EXPECT_EQ(document.model.objects.back().mesh.faces.size(), 6u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
