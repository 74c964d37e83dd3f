#include <gtest/gtest.h>

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/handles/camera_framing.hpp"
#include "rulka/render/handles/tool_handles.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

void expect_near(Vector2 a, Vector2 b, float tolerance = 1e-2f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

class ToolHandles : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{81};
  ProjectModel model = testing::empty_model();
  ViewportRenderer renderer;
  ViewportRect rect{0, 0, 400, 300};
  SelectionState selection;
  void SetUp() override {
    model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2)));
    model.objects[0].transform.position = {0.5f, 0, 0};
    sync_scene_snapshot(renderer, model);
    renderer.camera = testing::head_on_camera(0);
    renderer.camera.yaw = 0.6f;
    renderer.camera.pitch = 0.3f;
    renderer.camera.aspect = 4.0f / 3.0f;
    selection.mode = SelectionMode::face;
    selection.object_ids.insert(box().id);
    selection.active_object_id = box().id;
  }
  const SceneObject& box() const { return model.objects[0]; }
  // The box face whose outward normal is `normal`, with its world centre.
  const Face& face_towards(Vector3 normal) const {
    for (const Face& face : box().mesh.faces) {
      Vector3 sum{};
      for (const Uuid& id : face.vertex_ids) {
        for (const Vertex& v : box().mesh.vertices) {
          if (v.id == id) sum += v.position;
        }
      }
      if (dot(sum, normal) > 3.5f) return face;
    }
    return box().mesh.faces[0];
  }
  Vector2 screen(Vector3 p) const {
    const ScreenPoint s = project_to_screen(p, renderer.camera, rect);
    return {s.x, s.y};
  }
};

TEST_F(ToolHandles, NoDrawnTrianglesLeaveOnlyLathePoints) {
  selection.face_ids.insert(face_towards({0, 1, 0}).id);
  renderer.display.clear();
  EXPECT_FALSE(project_gizmo_axes(renderer, rect, {}, {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}));
  const std::vector<Vector3> points{{1, 0, 0}, {0, 6, 0}};  // the second lies behind the eye
  EXPECT_FALSE(project_cut_points(renderer, model, rect, box().id, points).has_value());
  EXPECT_EQ(project_lathe_profile_points(renderer, rect, points).size(), 2u);
}

class Framing : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{82};
  ViewportRenderer renderer;
  void SetUp() override {
    renderer.vertex_records.push_back({new_uuid(), new_uuid(), {1, 2, 3}});
    renderer.studio.accumulated_samples = 9;
  }
};

TEST_F(Framing, StandardViewsFrameTheScene) {
  set_standard_view(renderer, 1);
  EXPECT_EQ(renderer.camera.pitch, 0.0f);
  EXPECT_EQ(renderer.camera.yaw, 0.0f);
  EXPECT_EQ(renderer.camera.projection, 1);
  EXPECT_EQ(renderer.camera.target, (Vector3{1, 2, 3}));
  EXPECT_EQ(renderer.camera.distance, 3.0f);
  EXPECT_EQ(renderer.camera.orthographic_scale, 3.0f);
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);

  // Values past the table change nothing and restart nothing.
  const ViewportCamera before = renderer.camera;
  renderer.studio.accumulated_samples = 9;
  for (std::uint8_t view : {6, 8, 255}) set_standard_view(renderer, view);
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
