/*
 * Runs the transform, alignment and visibility commands on small box documents and checks the
 * outcome, the edited model, the selection and the undo stack. A test builds its own document,
 * sets the selection the command will work from, runs the command and then looks the object up
 * again by id. The checks for a changed and an unchanged outcome both demand a value, so a command
 * that returns an error fails either one. Several tests repeat a command to show that a second run
 * with nothing left to do reports no change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/align_to_face.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

// The seeding object lives until the return, so it covers the making of the box but not the
// commands a test runs on it later.
Document one_box(float size = 1.0f) {
  ScopedSeededIds ids(23);
  return document_with_objects({edit_test_object(id_of(1), "Box", size)});
}

TEST(TransformPanel, EmptySelectionIsNoErrorAndRepeatedEditsMerge) {
  Document document = one_box();
  document.selection = selection_of(SelectionMode::object, {});
  EXPECT_TRUE(unchanged(set_object_transform(document, Transform{{1, 0, 0}, {}, {1, 1, 1}})));
  EXPECT_TRUE(document.undo_stack.empty());

  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  // The transform is set, not added: positions 1, 2 and 3 end at x = 3, not 6. The three edits
  // share one undo entry, so a single undo would step over the whole run.
  for (const float x : {1.0f, 2.0f, 3.0f}) {
    EXPECT_TRUE(changed(set_object_transform(document, Transform{{x, 0, 0}, {}, {1, 1, 1}})));
  }
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{3, 0, 0}));
}

TEST(TransformPanel, CenterAndBaseOriginKeepTheObjectInPlace) {
  struct Case {
    OriginPlacement placement;
    Vector3 position;
  };
  // For a box spanning 0..2, the center is (1, 1, 1), and the base is the middle of the bottom
  // side, (1, 0, 1), with y pointing up.
  for (const Case c : {Case{OriginPlacement::center, {1, 1, 1}}, Case{OriginPlacement::base, {1, 0, 1}}}) {
    Document document = one_box(2.0f);  // spans 0..2 on every axis
    document.selection = selection_of(SelectionMode::object, {id_of(1)});
    // The corner is remembered by id because its local position has to change when the origin
    // moves. With the origin at the center it becomes (1, 1, 1), and adding the object's position
    // (1, 1, 1) gives the old world point (2, 2, 2).
    const Uuid corner = vertex_at(object_of(document, id_of(1)).mesh, {2, 2, 2});
    ASSERT_TRUE(changed(move_origin_to_mesh_bounds(document, c.placement)));
    const SceneObject& object = object_of(document, id_of(1));
    EXPECT_EQ(object.transform.position, c.position);
    const auto world =
        world_position_of_object_point(document.model.objects, object.id, position_of(object.mesh, corner));
    EXPECT_EQ(*world, (Vector3{2, 2, 2}));
    EXPECT_EQ(document.selection, selection_of(SelectionMode::object, {id_of(1)}));
    // The origin already sits at the requested place, so the second call has nothing to move.
    EXPECT_TRUE(unchanged(move_origin_to_mesh_bounds(document, c.placement)));
  }
}

TEST(TransformPanel, ResetOriginInFaceModeLandsOnTheFaceCentroid) {
  Document document = one_box(2.0f);
  SceneObject& stored = document.model.objects[0];
  stored.transform = Transform{{2, 0, 0}, {0, 1.5707964f, 0}, {2, 2, 2}};
  // The plane value is in the mesh's own coordinates, before scale, so it is 2 here although the
  // face stands at 4 in the parent's space. The turn about y leaves heights alone, which is why
  // the result can be checked on y without regard to the direction of the turn.
  const Uuid top = face_on_plane(stored.mesh, 1, 2.0f);
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {top});
  ASSERT_TRUE(changed(reset_origin(document)));
  const SceneObject& object = object_of(document, id_of(1));
  // Rotation and scale go back to the identity along with the move, so the object's transform is
  // left with a position only.
  EXPECT_EQ(object.transform.rotation, EulerRotation{});
  EXPECT_EQ(object.transform.scale, (Vector3{1, 1, 1}));
  // The top face was at y = 4 in the parent's space; its centroid is now the origin.
  EXPECT_NEAR(object.transform.position.y, 4.0f, 1e-5f);
  EXPECT_EQ(document.selection.face_ids, IdSet{top});
}

TEST(TransformFrame, FaceSelectionFrameStandsOnTheFace) {
  Document document = one_box(2.0f);
  const Uuid top = face_on_plane(document.model.objects[0].mesh, 1, 2.0f);
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {top});
  const auto frame = compute_transform_frame(document, TransformCenter::selection, TransformAxisSpace::selection, {});
  ASSERT_TRUE(frame);
  // The pivot is the mean of the top face's corners, and the frame's z axis follows the face
  // normal, here +y.
  EXPECT_EQ(frame->pivot, (Vector3{1, 2, 1}));
  EXPECT_NEAR(frame->axis_z.y, 1.0f, 1e-6f);
  // The x axis may run along world x or z, in either direction. The sum is 1 for those four, while
  // a unit vector on the diagonal between them would give about 1.41.
  EXPECT_NEAR(std::fabs(frame->axis_x.x) + std::fabs(frame->axis_x.z), 1.0f, 1e-6f);

  // A zero view axis falls back to the identity; nothing selected gives none.
  const auto view = compute_transform_frame(document, TransformCenter::selection, TransformAxisSpace::view,
                                            ViewAxes{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->axis_x, (Vector3{1, 0, 0}));
  document.selection = selection_of(SelectionMode::face, {});
  EXPECT_FALSE(compute_transform_frame(document, TransformCenter::selection, TransformAxisSpace::world, {}));
}

TEST(AlignToFace, TopFaceLandsUpsideDownOnTheOtherTop) {
  ScopedSeededIds ids(29);
  SceneObject moving = edit_test_object(id_of(1), "A");
  SceneObject target = edit_test_object(id_of(2), "B");
  target.transform.position = {5, 0, 0};
  Document document = document_with_objects({moving, target});
  // Both faces are looked up in local coordinates, so the target's top is also at y = 1 and its
  // offset of 5 along x plays no part here.
  const Uuid top = face_on_plane(moving.mesh, 1, 1.0f);
  const Uuid target_top = face_on_plane(target.mesh, 1, 1.0f);
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {top});
  document.selection.active_face_id = top;
  const SelectionState before = document.selection;

  // The +x side meets the top face along an edge, so moving one would drag the other. The call
  // reports no change and leaves no undo entry, as the count of 1 after the next call shows.
  EXPECT_TRUE(unchanged(align_to_face(document, id_of(1), face_on_plane(moving.mesh, 0, 1.0f))));  // shares vertices
  ASSERT_TRUE(changed(align_to_face(document, id_of(2), target_top)));
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.selection, before);
  const Mesh& mesh = object_of(document, id_of(1)).mesh;
  for (const Face& face : mesh.faces) {
    if (face.id != top) continue;
    Vector3 sum{};
    for (const Uuid& id : face.vertex_ids) {
      const Vector3 p = position_of(mesh, id);
      EXPECT_NEAR(p.y, 1.0f, 1e-5f);
      sum += p;
    }
    // The target's top spans x 5..6 and z 0..1, so the mean of the four moved corners must be
    // (5.5, 1, 0.5). Only the mean is checked in x and z, which leaves open which corner lands
    // where.
    EXPECT_NEAR(sum.x / 4, 5.5f, 1e-5f);
    EXPECT_NEAR(sum.z / 4, 0.5f, 1e-5f);
  }
  // The document holds its own copy of the object, so the local one still has the old positions
  // and can supply the corner's id.
  EXPECT_EQ(position_of(mesh, vertex_at(moving.mesh, {0, 0, 0})), (Vector3{0, 0, 0}));  // unselected stays
}

TEST(Visibility, HideUnselectedFacesThenUnhide) {
  Document document = one_box();
  const Mesh& mesh = document.model.objects[0].mesh;
  const Uuid a = mesh.faces[0].id;
  const Uuid b = mesh.faces[1].id;
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {a, b});
  const SelectionState selected = document.selection;
  ASSERT_TRUE(changed(hide_unselected(document)));
  // A box has six faces; with two selected, the other four are hidden.
  EXPECT_EQ(object_of(document, id_of(1)).hidden_face_ids.size(), 4u);
  EXPECT_EQ(document.selection, selected);
  EXPECT_TRUE(unchanged(hide_unselected(document)));
  EXPECT_EQ(document.undo_stack.size(), 1u);

  ASSERT_TRUE(changed(unhide_faces(document)));
  EXPECT_TRUE(object_of(document, id_of(1)).hidden_face_ids.empty());
  // Unhiding selects the faces it reveals and makes the first of them active. Faces 0 and 1 were
  // never hidden, so that is face 2.
  EXPECT_EQ(document.selection.face_ids.size(), 4u);
  ASSERT_TRUE(document.selection.active_face_id);
  EXPECT_EQ(*document.selection.active_face_id, mesh.faces[2].id);
  // One undo brings back both the hidden set and the selection from before the unhide.
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object_of(document, id_of(1)).hidden_face_ids.size(), 4u);
  EXPECT_EQ(document.selection, selected);
}

TEST(Visibility, HideSelectedFacesDropsStaleIdsAndRepeatsNothing) {
  Document document = one_box();
  const Uuid a = document.model.objects[0].mesh.faces[0].id;
  // No face of the box has this id. The hide rewrites the set with ids that exist, so it ends up
  // holding the selected face alone.
  document.model.objects[0].hidden_face_ids.insert(id_of(77));
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {a});
  EXPECT_TRUE(can_hide_selected(document));
  ASSERT_TRUE(changed(hide_selected(document)));
  EXPECT_EQ(object_of(document, id_of(1)).hidden_face_ids, IdSet{a});
  EXPECT_TRUE(document.selection.face_ids.empty());
  // Hiding emptied the selection, so the face is put back by hand. The query still answers yes for
  // a face that is already hidden, while the command itself reports no change.
  document.selection.face_ids.insert(a);
  EXPECT_TRUE(can_hide_selected(document));
  EXPECT_TRUE(unchanged(hide_selected_faces(document)));
}

TEST(Visibility, HideUnselectedObjectsKeepsTheFamilyAndRevealAllUndoesIt) {
  ScopedSeededIds ids(31);
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  SceneObject child = edit_test_object(id_of(2), "Child");
  child.parent_id = id_of(1);
  SceneObject grandchild = edit_test_object(id_of(3), "Grandchild");
  grandchild.parent_id = id_of(2);
  SceneObject other = edit_test_object(id_of(4), "Other");
  Document document = document_with_objects({parent, child, grandchild, other});
  document.selection = selection_of(SelectionMode::object, {id_of(2)});
  ASSERT_TRUE(changed(hide_unselected(document)));
  // The child is selected, so its parent and grandchild stay visible with it, and the unrelated
  // object is the one that gets hidden.
  for (const auto& [id, visible] : {std::pair{1, true}, {2, true}, {3, true}, {4, false}}) {
    EXPECT_EQ(object_of(document, id_of(id)).is_visible, visible) << id;
  }

  // Hiding the parent hides its descendants through it; their own flags stay.
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_TRUE(changed(hide_selected(document)));
  EXPECT_FALSE(object_of(document, id_of(1)).is_visible);
  EXPECT_TRUE(object_of(document, id_of(3)).is_visible);
  EXPECT_TRUE(document.selection.object_ids.empty());

  // Objects 1 and 4 are hidden by now and the layer is switched off directly, so one reveal has to
  // deal with objects and layers together.
  document.model.layers[0].is_visible = false;
  EXPECT_TRUE(has_hidden_content(document));
  ASSERT_TRUE(changed(reveal_all(document)));
  EXPECT_FALSE(has_hidden_content(document));
  EXPECT_TRUE(unchanged(reveal_all(document)));
}

TEST(Visibility, OtherModesDoNothing) {
  Document document = one_box();
  for (const SelectionMode mode : {SelectionMode::vertex, SelectionMode::edge, SelectionMode::paint,
                                   SelectionMode::camera, SelectionMode::scene}) {
    // An object and all its faces are passed in for each mode, so the commands must hold back
    // because of the mode and not for lack of something to hide.
    document.selection = selection_of(mode, {id_of(1)}, {}, {}, all_faces_of(document.model.objects[0].mesh));
    EXPECT_FALSE(can_hide_selected(document));
    EXPECT_FALSE(can_hide_unselected(document));
    EXPECT_TRUE(unchanged(hide_selected(document)));
    EXPECT_TRUE(unchanged(hide_unselected(document)));
    EXPECT_TRUE(unchanged(unhide_faces(document)));
  }
  EXPECT_TRUE(document.undo_stack.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
