// Bevel's handles on the screen.
#include <gtest/gtest.h>

#include "tools/bevel/bevel.hpp"
#include "tools/handle_scene.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::HandleScene;

TEST(BevelHandles, OneForEachSideOfTheObjectOrTheNearestOfEachKind) {
  HandleScene scene;
  Document& document = scene.document;
  document.selection.mode = SelectionMode::object;
  scene.tools.bevel.amount = 0;
  ToolHandles handles = place_bevel_handles(scene.tools, document, scene.view);
  ASSERT_EQ(handles.segments.size(), 6u);
  ASSERT_EQ(handles.kinds.size(), 6u);
  EXPECT_NEAR(HandleScene::length(handles.segments[0]), 42.0f, 1e-3f);
  // A larger amount lengthens them, by at most 18 points.
  scene.tools.bevel.amount = 1000;
  handles = place_bevel_handles(scene.tools, document, scene.view);
  ASSERT_EQ(handles.segments.size(), 6u);
  EXPECT_NEAR(HandleScene::length(handles.segments[0]), 60.0f, 1e-3f);

  // Two adjacent faces: the six outer edges are candidates, two survive,
  // one dragging the amount and one the segments.
  scene.tools.bevel.amount = 0;
  document.selection.mode = SelectionMode::face;
  document.selection.face_ids = {scene.face_towards({0, 1, 0}).id, scene.face_towards({1, 0, 0}).id};
  handles = place_bevel_handles(scene.tools, document, scene.view);
  ASSERT_EQ(handles.segments.size(), 2u);
  EXPECT_EQ(handles.kinds, (std::vector<BevelHandleKind>{BevelHandleKind::amount, BevelHandleKind::segments}));

  document.selection.mode = SelectionMode::vertex;
  EXPECT_TRUE(place_bevel_handles(scene.tools, document, scene.view).segments.empty());
}

// Seen head on in a parallel view, the box's front and back sides point at
// the eye: they have no length on the screen and give no handle; the side
// pointing right drags the segments.
TEST(BevelHandles, SidesPointingAtTheEyeGiveNone) {
  HandleScene scene;
  scene.view.camera.yaw = 0;
  scene.view.camera.pitch = 0;
  scene.view.camera.aspect = 1;
  scene.view.camera.projection = CameraProjection::isometric;
  scene.view.rect = render::ViewportRect{0, 0, 200, 200};
  scene.document.selection.mode = SelectionMode::object;
  scene.tools.bevel.amount = 0;
  const ToolHandles handles = place_bevel_handles(scene.tools, scene.document, scene.view);
  ASSERT_EQ(handles.segments.size(), 4u);
  std::size_t right = 0;
  for (std::size_t i = 0; i < handles.segments.size(); ++i) {
    const auto& s = handles.segments[i];
    EXPECT_NEAR(HandleScene::length(s), 42.0f, 1e-3f);
    const bool points_right = (s[2] - s[0]) / HandleScene::length(s) > 0.45f;
    EXPECT_EQ(handles.kinds[i], points_right ? BevelHandleKind::segments : BevelHandleKind::amount);
    right += points_right ? 1 : 0;
  }
  EXPECT_EQ(right, 1u);
}

TEST(BevelHandles, NothingWithoutDrawnTriangles) {
  HandleScene scene;
  scene.document.selection.mode = SelectionMode::object;
  scene.view.scene_drawn = false;
  EXPECT_TRUE(place_bevel_handles(scene.tools, scene.document, scene.view).segments.empty());
}

// The drag scale turns points into model units: the per-pixel scale times
// the pixels a point holds.
TEST(BevelHandles, TheDragScaleIsPerPoint) {
  HandleScene scene;
  scene.document.selection.mode = SelectionMode::object;
  const float per_pixel = place_bevel_handles(scene.tools, scene.document, scene.view).drag_scale;
  EXPECT_FLOAT_EQ(per_pixel, 5.0f / 500.0f);
  scene.view.pixels_per_point = 2;
  EXPECT_FLOAT_EQ(place_bevel_handles(scene.tools, scene.document, scene.view).drag_scale, 2 * per_pixel);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
