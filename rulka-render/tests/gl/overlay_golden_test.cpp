// Pictures of the overlays drawn over the viewport: component selection,
// scene node figures, pivot arrows and the CSG and lathe previews.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

constexpr int kWidth = 192;
constexpr int kHeight = 144;
constexpr ViewportRect kRect{0, 0, kWidth, kHeight};

class OverlayPictures : public testing::RenderGlTest {
 protected:
  // One frame of `model` with the overlays, after `setup` (which may also
  // hand the renderer a selection, a CSG or a lathe request).
  std::vector<std::uint8_t> draw(const ProjectModel& model, const std::function<void(ViewportRenderer&)>& setup) {
    platform::OffscreenTarget window(kWidth, kHeight);
    ViewportRenderer renderer = create_renderer(model, kWidth, kHeight);
    camera_orbit_pan_zoom(renderer, {}, {}, 0, kRect);
    setup(renderer);
    prepare_viewport_frame(renderer, kRect);
    GridInput input;
    input.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"};
    input.spacing = 0.25f;
    input.viewport_height = kHeight;
    update_grid(renderer, model, input);
    build_viewport_overlays(renderer, kRect);
    render_viewport(renderer, kRect, window.framebuffer());
    return window.read_rgba8();
  }

  ScopedSeededIds ids_{2025};
};

TEST_F(OverlayPictures, VertexModeWithActiveSelectedAndHoveredVertices) {
  const ProjectModel model = new_document();
  const SceneObject& box = model.objects[0];
  const auto pixels = draw(model, [&](ViewportRenderer& r) {
    SelectionState selection = default_selection_for(model);
    selection.mode = SelectionMode::vertex;
    selection.vertex_ids = {box.mesh.vertices[0].id, box.mesh.vertices[1].id};
    selection.active_vertex_id = box.mesh.vertices[0].id;
    sync_renderer_selection(r, selection);
    set_hover_target(r, {ViewportPick::Kind::vertex, box.id, box.mesh.vertices[6].id});
    r.component_xray = true;
  });
  EXPECT_TRUE(testing::matches_golden("overlay_vertex_mode", kWidth, kHeight, pixels));
}

TEST_F(OverlayPictures, FaceModeWithTheActiveFace) {
  const ProjectModel model = new_document();
  const SceneObject& box = model.objects[0];
  const auto pixels = draw(model, [&](ViewportRenderer& r) {
    SelectionState selection = default_selection_for(model);
    selection.mode = SelectionMode::face;
    selection.face_ids = {box.mesh.faces[0].id, box.mesh.faces[2].id, box.mesh.faces[4].id};
    selection.active_face_id = box.mesh.faces[4].id;
    sync_renderer_selection(r, selection);
  });
  EXPECT_TRUE(testing::matches_golden("overlay_face_mode", kWidth, kHeight, pixels));
}

TEST_F(OverlayPictures, CameraSpotLightAndPivotArrows) {
  ProjectModel model = new_document();
  SceneObject camera = new_scene_object("Camera");
  camera.mesh = {};
  camera.components = SceneComponents{};
  camera.components->camera = SceneCamera{};
  camera.transform.position = {-2.2f, 1.2f, 1.5f};
  camera.transform.rotation = {0, -0.9f, 0};
  SceneObject spot = new_scene_object("Spot");
  spot.mesh = {};
  spot.components = SceneComponents{};
  spot.components->light = SceneLight{SceneLightKind::spot};
  spot.transform.position = {1.8f, 2.4f, -0.5f};
  spot.transform.rotation = {-1.2f, 0, 0};
  model.objects.push_back(camera);
  model.objects.push_back(spot);
  const auto pixels = draw(model, [&](ViewportRenderer& r) {
    SelectionState selection = default_selection_for(model);
    selection.object_ids.insert(model.objects[2].id);  // the spot drawn as selected
    sync_renderer_selection(r, selection);
    r.show_pivots = true;
  });
  EXPECT_TRUE(testing::matches_golden("overlay_nodes_and_pivot", kWidth, kHeight, pixels));
}

TEST_F(OverlayPictures, BoxMinusCylinder) {
  ProjectModel model = new_document();
  SceneObject cutter = new_scene_object("Cutter");
  cutter.mesh = build_cylinder_mesh(10);
  cutter.transform.scale = {0.5f, 1.6f, 0.5f};
  cutter.transform.position = {0.2f, 1, 0.1f};
  model.objects[0].transform.position = {0, 1, 0};
  model.objects.push_back(cutter);
  SelectionState selection;
  selection.object_ids = {model.objects[0].id, model.objects[1].id};
  selection.active_object_id = model.objects[0].id;
  for (const bool result : {false, true}) {
    const auto pixels = draw(model, [&](ViewportRenderer& r) {
      sync_renderer_selection(r, selection);
      update_csg_overlay(r, model, {1, 0}, selection, result);
      ASSERT_FALSE(r.csg_overlay_cache.polygons.empty());
    });
    EXPECT_TRUE(testing::matches_golden(result ? "overlay_csg_result" : "overlay_csg_cut", kWidth, kHeight, pixels));
  }
}

TEST_F(OverlayPictures, LatheProfileWithAPointOnTheAxis) {
  const ProjectModel model = testing::empty_model();
  const auto pixels = draw(model, [&](ViewportRenderer& r) {
    r.camera.target = {1, 1.2f, 0};
    r.camera.distance = 7;
    LathePreviewRequest request;
    request.points = {{0, 0.5f}, {1.5f, 1}, {0.75f, 2.5f}};
    request.segments = 12;
    request.bottom_cap = true;
    request.top_cap = true;
    request.profile_subdivisions = 4;
    update_lathe_preview(r, request);
  });
  EXPECT_TRUE(testing::matches_golden("overlay_lathe", kWidth, kHeight, pixels));
}

// Pixels where two pictures differ by more than a rounding step.
int differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int{a[i + c]} - int{b[i + c]}) > 6) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// The selection of a smoothed object is drawn on the smooth surface it
// shows, with the cage's edges and vertices over it.
TEST_F(OverlayPictures, SelectionOfASubdividedObjectIsDrawnOnItsSmoothSurface) {
  ProjectModel model = new_document();
  SceneObject& box = model.objects[0];
  box.subdivision_level = 2;
  box.transform.rotation = {0.31f, 0.57f, -0.12f};
  const auto drawn = [&](SelectionMode mode, IdSet faces) {
    return draw(model, [&](ViewportRenderer& r) {
      SelectionState selection = default_selection_for(model);
      selection.mode = mode;
      selection.face_ids = std::move(faces);
      sync_renderer_selection(r, selection);
    });
  };
  const SceneObject& shown = model.objects[0];
  const auto plain = drawn(SelectionMode::face, {});
  IdSet all_faces;
  for (const Face& face : shown.mesh.faces) all_faces.insert(face.id);
  // Every face of the box selected: the whole smooth surface is marked.
  EXPECT_GT(differing_pixels(plain, drawn(SelectionMode::face, all_faces)), 1500);
  // One face selected marks some of it, beyond the edges of its cage face.
  EXPECT_GT(differing_pixels(plain, drawn(SelectionMode::face, {shown.mesh.faces[0].id})), 200);
  // The cage's wire shows in every component mode, with no selection too;
  // in vertex mode each cage vertex in view is a square of 7 x 7 pixels
  // besides.
  const auto object_mode = draw(model, [&](ViewportRenderer& r) {
    SelectionState selection = default_selection_for(model);
    selection.object_ids.clear();
    sync_renderer_selection(r, selection);
  });
  EXPECT_GT(differing_pixels(object_mode, plain), 300);
  EXPECT_GT(differing_pixels(plain, drawn(SelectionMode::vertex, {})), 6 * 40);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
