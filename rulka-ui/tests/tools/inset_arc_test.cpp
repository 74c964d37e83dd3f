// Where the handles of Inset and Arc stand on the screen, and when there are none.
#include <gtest/gtest.h>

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "tools/arc/arc.hpp"
#include "tools/handle_scene.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::HandleScene;

TEST(InsetHandles, OnTheSelectedFacesOfThePrimaryObject) {
  HandleScene scene;
  SelectionState& selection = scene.document.selection;
  selection.face_ids = {scene.face_towards({0, 1, 0}).id};
  scene.tools.inset.amount = 0.1f;
  const ToolHandles handles = place_inset_handles(scene.tools, scene.document, scene.view);
  EXPECT_EQ(handles.segments.size(), 4u);  // one spoke per corner of the top face
  EXPECT_EQ(handles.outlines.size(), 1u);
  // An amount of 0 leaves no spokes. It is put back to 0.1 before the mode changes, so that the
  // next check depends on the mode alone.
  scene.tools.inset.amount = 0;
  EXPECT_TRUE(place_inset_handles(scene.tools, scene.document, scene.view).segments.empty());
  scene.tools.inset.amount = 0.1f;
  selection.mode = SelectionMode::edge;
  EXPECT_TRUE(place_inset_handles(scene.tools, scene.document, scene.view).segments.empty());
  // Faces selected on another object only: outlines exist, but no spokes.
  selection.mode = SelectionMode::face;
  SceneObject other = new_scene_object("Other");
  // Both ids are copied out before push_back moves the object away.
  const Uuid other_face = other.mesh.faces[0].id;
  const Uuid other_id = other.id;
  scene.document.model.objects.push_back(std::move(other));
  // The box stays the active object while the selected face belongs to the other one.
  selection.object_ids.insert(other_id);
  selection.face_ids = {other_face};
  EXPECT_TRUE(place_inset_handles(scene.tools, scene.document, scene.view).segments.empty());
}

TEST(ArcHandle, RisesByTheHeightOrAGridStepOnAQuad) {
  HandleScene scene;
  SelectionState& selection = scene.document.selection;
  selection.face_ids = {scene.face_towards({0, 1, 0}).id};
  // Two subdivisions make a step of 0.5, so the arrow from the top face at y = 1 ends at y = 1.5.
  // An amount of -1 taken as it is would end at y = 0.
  scene.tools.grid_subdivisions = 2;
  // A height below zero takes the grid step.
  scene.tools.arc.amount = -1;
  ToolHandles handle = place_arc_handle(scene.tools, scene.document, scene.view);
  ASSERT_EQ(handle.segments.size(), 1u);
  const std::array<float, 2> tip = scene.screen({0.5f, 1.5f, 0});
  EXPECT_NEAR(handle.segments[0][2], tip[0], 1e-2f);
  EXPECT_NEAR(handle.segments[0][3], tip[1], 1e-2f);
  ASSERT_EQ(handle.outlines.size(), 1u);
  EXPECT_EQ(handle.outlines[0].size(), 4u);
  // NaN compares false with every number, so a plain below-zero test does not catch it; the
  // placement has to give no handle.
  scene.tools.arc.amount = NAN;
  EXPECT_TRUE(place_arc_handle(scene.tools, scene.document, scene.view).segments.empty());
  // A triangle gives nothing.
  scene.tools.arc.amount = 1;
  std::vector<Vertex> vertices{{new_uuid(), {0, 0, 0}}, {new_uuid(), {1, 0, 0}}, {new_uuid(), {0, 1, 0}}};
  Face triangle = new_face({vertices[0].id, vertices[1].id, vertices[2].id});
  // The id is kept before the face moves into the new mesh. That mesh replaces the box's faces, so
  // the selection then has to name the triangle.
  const Uuid triangle_id = triangle.id;
  scene.document.model.objects[0].mesh = rebuild_mesh_edges(std::move(vertices), {std::move(triangle)});
  selection.face_ids = {triangle_id};
  EXPECT_TRUE(place_arc_handle(scene.tools, scene.document, scene.view).segments.empty());
}

TEST(InsetAndArcHandles, NothingWithoutDrawnTriangles) {
  HandleScene scene;
  // Even with a face selected in face mode, a view without a drawn scene gets no handles from
  // either tool.
  scene.document.selection.face_ids = {scene.face_towards({0, 1, 0}).id};
  scene.view.scene_drawn = false;
  EXPECT_TRUE(place_inset_handles(scene.tools, scene.document, scene.view).segments.empty());
  EXPECT_TRUE(place_arc_handle(scene.tools, scene.document, scene.view).segments.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
