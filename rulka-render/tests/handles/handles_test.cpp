/*
 * Checks how the camera is framed by the standard views, by the selection and by the centre
 * command, on a renderer whose records are filled by hand. A call that moves the camera must also
 * set the studio's accumulated samples back to zero, while a call that leaves the camera alone
 * must leave them as they are.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/handles/camera_framing.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

class Framing : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{82};
  ViewportRenderer renderer;
  void SetUp() override {
    renderer.vertex_records.push_back({new_uuid(), new_uuid(), {1, 2, 3}});
    // Nonzero, so that a restart to 0 shows; the tests set it again before a later check.
    renderer.studio.accumulated_samples = 9;
  }
};

TEST_F(Framing, StandardViewsFrameTheScene) {
  set_standard_view(renderer, StandardView::front);
  EXPECT_EQ(renderer.camera.pitch, 0.0f);
  EXPECT_EQ(renderer.camera.yaw, 0.0f);
  EXPECT_EQ(renderer.camera.projection, CameraProjection::isometric);
  EXPECT_EQ(renderer.camera.target, (Vector3{1, 2, 3}));
  // The only record is a single point with no extent, so 3 is the distance kept for a scene
  // without size.
  EXPECT_EQ(renderer.camera.distance, 3.0f);
  EXPECT_EQ(renderer.camera.orthographic_scale, 3.0f);
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);

  // Values past the table change nothing and restart nothing.
  const ViewportCamera before = renderer.camera;
  renderer.studio.accumulated_samples = 9;
  for (std::uint8_t view : {6, 8, 255}) set_standard_view(renderer, static_cast<StandardView>(view));
  EXPECT_EQ(renderer.camera, before);
  EXPECT_EQ(renderer.studio.accumulated_samples, 9u);
}

TEST_F(Framing, LookAtSelectedAndCentre) {
  const ViewportCamera before = renderer.camera;
  look_at_selected(renderer);  // nothing selected
  EXPECT_EQ(renderer.camera, before);
  EXPECT_EQ(renderer.studio.accumulated_samples, 9u);

  renderer.selection_copy.mode = SelectionMode::vertex;
  renderer.selection_copy.vertex_ids.insert(renderer.vertex_records[0].vertex_id);
  // An unselected point: framing both would aim at x = 3, halfway between 1 and 5, so a target at
  // x = 1 shows that it is left out.
  renderer.vertex_records.push_back({new_uuid(), new_uuid(), {5, 2, 3}});
  look_at_selected(renderer);
  EXPECT_EQ(renderer.camera.target, (Vector3{1, 2, 3}));
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);

  renderer.studio.accumulated_samples = 9;
  look_at_center(renderer);
  EXPECT_EQ(renderer.camera.target, (Vector3{0, 0, 0}));
  EXPECT_EQ(renderer.camera.distance, 9.0f);  // 2.25 x 4
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
