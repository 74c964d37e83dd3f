// Where the arrows of Push/Pull, Extrude and Solidify stand on the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/extrude/extrude.hpp"
#include "tools/handle_placement.hpp"
#include "tools/handle_scene.hpp"
#include "tools/push_pull/push_pull.hpp"
#include "tools/solidify/solidify.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::HandleScene;

// A segment holds base x, base y, tip x, tip y. The tolerance of 0.01 absorbs the rounding of the
// projection, while a swapped base and tip still fails.
void expect_at(const std::array<float, 4>& segment, std::array<float, 2> base, std::array<float, 2> tip) {
  EXPECT_NEAR(segment[0], base[0], 1e-2f);
  EXPECT_NEAR(segment[1], base[1], 1e-2f);
  EXPECT_NEAR(segment[2], tip[0], 1e-2f);
  EXPECT_NEAR(segment[3], tip[1], 1e-2f);
}

// The length follows the grid step, 1 over the subdivisions, but does not shrink below 0.55: step
// 1 puts the tip at y = 1 + 1.25 = 2.25, step 0.25 puts it at y = 1.55.
TEST(ToolArrows, PushPullTipFollowsTheGridStep) {
  HandleScene scene;
  scene.document.selection.face_ids.insert(scene.face_towards({0, 1, 0}).id);
  struct Case {
    std::uint32_t subdivisions;
    float length;
  };
  for (const Case& c : {Case{1, 1.25f}, Case{4, 0.55f}}) {
    scene.tools.grid_subdivisions = c.subdivisions;
    const ToolHandles handle = place_push_pull_handle(scene.tools, scene.document, scene.view);
    ASSERT_EQ(handle.segments.size(), 1u);
    expect_at(handle.segments[0], scene.screen({0.5f, 1, 0}), scene.screen({0.5f, 1 + c.length, 0}));
    // The camera stands 5 away, which gives 5 / 500 = 0.01 for both subdivisions: the grid step
    // changes the arrow, not the drag.
    EXPECT_FLOAT_EQ(handle.drag_scale, 5.0f / 500.0f);
  }
}

TEST(ToolArrows, ExtrudeUsesTheActiveFaceWhenSelected) {
  HandleScene scene;
  scene.tools.grid_subdivisions = 1;
  SelectionState& selection = scene.document.selection;
  const Face& top = scene.face_towards({0, 1, 0});
  const Face& side = scene.face_towards({1, 0, 0});
  selection.face_ids = {top.id, side.id};
  selection.active_face_id = side.id;
  ToolHandles handle = place_extrude_handle(scene.tools, scene.document, scene.view);
  ASSERT_EQ(handle.segments.size(), 1u);
  // The box is 2 wide and centred at x = 0.5, so its side face lies at x = 1.5 and the arrow ends
  // at 2.75.
  expect_at(handle.segments[0], scene.screen({1.5f, 0, 0}), scene.screen({1.5f + 1.25f, 0, 0}));
  // Not selected: the first selected face in mesh order.
  selection.face_ids = {top.id};
  // active_face_id still names the side face here. Being absent from face_ids it no longer counts,
  // and the arrow moves to the top face.
  handle = place_extrude_handle(scene.tools, scene.document, scene.view);
  ASSERT_EQ(handle.segments.size(), 1u);
  expect_at(handle.segments[0], scene.screen({0.5f, 1, 0}), scene.screen({0.5f, 2.25f, 0}));
  // Edge mode on a closed box: the edges cannot be extruded, no arrow.
  selection.mode = SelectionMode::edge;
  selection.edge_ids = {scene.box().mesh.edges[0].id};
  EXPECT_TRUE(place_extrude_handle(scene.tools, scene.document, scene.view).segments.empty());
}

TEST(ToolArrows, SolidifyInObjectModeSitsOnTheFirstFaceOnItsSide) {
  HandleScene scene;
  scene.tools.grid_subdivisions = 1;
  scene.tools.solidify.thickness = 0.2f;
  scene.tools.solidify.inward = true;
  scene.document.selection.mode = SelectionMode::object;
  scene.view.camera.distance = 500;  // drag scale 1: 56 model units beat the rest
  const ToolHandles handle = place_solidify_handle(scene.tools, scene.document, scene.view);
  ASSERT_EQ(handle.segments.size(), 1u);
  // A copy in face mode yields the expected base and direction without touching the document's own
  // selection.
  SelectionState first = scene.document.selection;
  first.mode = SelectionMode::face;
  first.face_ids = {scene.box().mesh.faces[0].id};
  const auto normal = active_face_normal_handle(scene.document.model.objects, first, 1);
  ASSERT_TRUE(normal.has_value());
  // Step 1 makes the normal handle 1.25 long, so dividing by that leaves a unit vector.
  const Vector3 u = (normal->second - normal->first) / 1.25f;
  // Inward thickness turns the arrow against the normal, hence the minus.
  expect_at(handle.segments[0], scene.screen(normal->first), scene.screen(normal->first - u * 56.0f));
}

TEST(ToolArrows, FaceNormalHandleStandsOnTheSelectedFace) {
  HandleScene scene;
  SelectionState& selection = scene.document.selection;
  const Face& top = scene.face_towards({0, 1, 0});
  const Face& side = scene.face_towards({1, 0, 0});
  selection.face_ids = {top.id, side.id};
  struct Case {
    const char* what;
    float scale;
    Uuid active;
    Vector3 origin;
    Vector3 tip;
  };
  const Case cases[] = {
      {"active top face, grid step 1", 1.0f, top.id, {0.5f, 1, 0}, {0.5f, 2.25f, 0}},
      {"grid step 0: the minimum length", 0.0f, top.id, {0.5f, 1, 0}, {0.5f, 1.55f, 0}},
      {"active side face", 0.25f, side.id, {1.5f, 0, 0}, {2.05f, 0, 0}},
  };
  // Sums the differences of the three coordinates, so one bound covers a whole point.
  const auto near = [](Vector3 a, Vector3 b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) < 1e-5f;
  };
  // Scale 0.25 gives the same 0.55 as scale 0, so the side arrow ends at x = 1.5 + 0.55 = 2.05.
  for (const Case& c : cases) {
    selection.active_face_id = c.active;
    const auto handle = active_face_normal_handle(scene.document.model.objects, selection, c.scale);
    ASSERT_TRUE(handle) << c.what;
    EXPECT_TRUE(near(handle->first, c.origin)) << c.what;
    EXPECT_TRUE(near(handle->second, c.tip)) << c.what;
  }
  // Without an active face: the first selected face in mesh order.
  selection.active_face_id.reset();
  const Face* first = first_selected_face(scene.box().mesh.faces, selection);
  // Both references point into the mesh's own face list, so the lower address is the earlier face.
  // The expectation holds whichever order the box lists its faces in.
  EXPECT_EQ(first, &top < &side ? &top : &side);
  selection.mode = SelectionMode::vertex;
  EXPECT_FALSE(active_face_normal_handle(scene.document.model.objects, selection, 1.0f));
}

TEST(ToolArrows, NothingWithoutDrawnTriangles) {
  HandleScene scene;
  scene.document.selection.face_ids.insert(scene.face_towards({0, 1, 0}).id);
  // The same selection gives Push/Pull an arrow in the first test; here scene_drawn alone takes it
  // away.
  scene.view.scene_drawn = false;
  EXPECT_TRUE(place_push_pull_handle(scene.tools, scene.document, scene.view).segments.empty());
  EXPECT_TRUE(place_extrude_handle(scene.tools, scene.document, scene.view).segments.empty());
  EXPECT_TRUE(place_solidify_handle(scene.tools, scene.document, scene.view).segments.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
