// Pictures of the viewport drawn through the renderer on Mesa's software
// rasteriser, compared with the PNG files in tests/golden.
#include <gtest/gtest.h>

#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::pixel_from_top;

constexpr int kWidth = 192;
constexpr int kHeight = 144;
constexpr std::array<std::uint8_t, 4> kGuiFill{27, 29, 33, 255};

GridInput grid_input(float viewport_height) {
  GridInput input;
  input.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"};
  input.spacing = 0.25f;
  input.viewport_height = viewport_height;
  return input;
}

class ViewportPictures : public testing::RenderGlTest {
 protected:
  // One frame of `model` into a surface of the window's size, the rest of
  // the window filled with the GUI's colour; returns its pixels (bottom row
  // first).
  std::vector<std::uint8_t> draw(const ProjectModel& model, const std::function<void(ViewportRenderer&)>& setup,
                                 ViewportRect rect = {0, 0, kWidth, kHeight}, int width = kWidth,
                                 int height = kHeight) {
    platform::OffscreenTarget window(width, height);
    glClearColor(kGuiFill[0] / 255.0f, kGuiFill[1] / 255.0f, kGuiFill[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ViewportRenderer renderer =
        create_renderer(model, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    camera_orbit_pan_zoom(renderer, {}, {}, 0, rect);  // the aspect of the rectangle
    setup(renderer);
    prepare_viewport_frame(renderer, rect);
    update_grid(renderer, model, grid_input(static_cast<float>(rect.height)));
    render_viewport(renderer, rect, window.framebuffer());
    return window.read_rgba8();
  }

  ScopedSeededIds ids_{2024};
};

ProjectModel starter() { return new_document(); }

TEST_F(ViewportPictures, EmptyScene) {
  const auto pixels = draw(testing::empty_model(), [](ViewportRenderer&) {});
  EXPECT_TRUE(testing::matches_golden("empty_scene", kWidth, kHeight, pixels));
  // Top corner: the background (0.10, 0.13, 0.17) as stored sRGB bytes.
  const auto corner = pixel_from_top(pixels, kWidth, kHeight, 2, 2);
  EXPECT_NEAR(corner[0], 26, 1);
  EXPECT_NEAR(corner[1], 33, 1);
  EXPECT_NEAR(corner[2], 43, 1);
}

TEST_F(ViewportPictures, ShadedBox) {
  const auto pixels = draw(starter(), [](ViewportRenderer&) {});
  EXPECT_TRUE(testing::matches_golden("shaded_box", kWidth, kHeight, pixels));
}

TEST_F(ViewportPictures, WireframeHidesTheSurfaces) {
  const ProjectModel model = starter();
  const auto shaded = draw(model, [](ViewportRenderer&) {});
  const auto wireframe = draw(model, [](ViewportRenderer& r) { set_display_mode(r, ShadingMode::wireframe); });
  // The box's top face covers this block when shaded; in wireframe the
  // background and grid show through it (its wires are overlays).
  const auto mean_red = [](const std::vector<std::uint8_t>& pixels) {
    int sum = 0;
    for (int y = 48; y < 56; ++y) {
      for (int x = 80; x < 88; ++x) sum += pixel_from_top(pixels, kWidth, kHeight, x, y)[0];
    }
    return sum / 64;
  };
  EXPECT_GT(mean_red(shaded), 120);
  EXPECT_LT(mean_red(wireframe), 70);
  // With the studio switch on, the display mode does not hide surfaces.
  ProjectModel studio = model;
  studio.render_settings.is_studio_renderer_enabled = true;
  const auto lit = draw(studio, [](ViewportRenderer& r) { set_display_mode(r, ShadingMode::wireframe); });
  EXPECT_GT(mean_red(lit), 120);
}

TEST_F(ViewportPictures, Isometric) {
  const auto pixels =
      draw(starter(), [](ViewportRenderer& r) { set_camera_projection(r, CameraProjection::isometric); });
  EXPECT_TRUE(testing::matches_golden("isometric", kWidth, kHeight, pixels));
}

TEST_F(ViewportPictures, OffsetRectangle) {
  const ViewportRect rect{40, 30, 120, 90};
  const auto pixels = draw(
      starter(), [](ViewportRenderer&) {}, rect, 200, 150);
  EXPECT_TRUE(testing::matches_golden("offset_rectangle", 200, 150, pixels));
  // Outside the rectangle the window keeps what the GUI drew.
  EXPECT_EQ(pixel_from_top(pixels, 200, 150, 39, 60), kGuiFill);
  EXPECT_EQ(pixel_from_top(pixels, 200, 150, 100, 29), kGuiFill);
  EXPECT_EQ(pixel_from_top(pixels, 200, 150, 160, 60), kGuiFill);
  EXPECT_EQ(pixel_from_top(pixels, 200, 150, 100, 120), kGuiFill);
  EXPECT_NE(pixel_from_top(pixels, 200, 150, 41, 31), kGuiFill);
  EXPECT_NE(pixel_from_top(pixels, 200, 150, 158, 118), kGuiFill);
}

TEST_F(ViewportPictures, PaintedCells) {
  ProjectModel model = starter();
  SceneObject& box = model.objects[0];
  // A 4 x 4 checker of two materials on every face.
  for (Face& face : box.mesh.faces) {
    StoredGrid grid;
    grid.subdivisions = 4;
    grid.columns = 4;
    grid.rows = 4;
    for (std::size_t i = 0; i < 16; ++i) {
      const bool odd = ((i / 4) + (i % 4)) % 2 == 1;
      grid.cells.push_back(odd ? std::optional<Uuid>(model.materials[2].id) : std::nullopt);
    }
    face.paint_grid = grid;
  }
  const auto pixels = draw(model, [](ViewportRenderer&) {});
  EXPECT_TRUE(testing::matches_golden("painted_cells", kWidth, kHeight, pixels));
}

// Paint is drawn with its alpha, as the exported textures carry it: a box
// painted all over with a translucent material shows what lies behind its
// faces (the grid and the background, through two layers of paint), and at alpha 1 it
// is as opaque as before.
TEST_F(ViewportPictures, TranslucentPaintShowsWhatLiesBehind) {
  const auto picture = [&](float alpha) {
    ProjectModel model = starter();
    model.materials[2].color.a = alpha;
    for (Face& face : model.objects[0].mesh.faces) {
      StoredGrid grid;
      grid.cells = {model.materials[2].id};
      face.paint_grid = grid;
    }
    return pixel_from_top(draw(model, [](ViewportRenderer&) {}), kWidth, kHeight, 110, 55);
  };
  const auto background =
      pixel_from_top(draw(testing::empty_model(), [](ViewportRenderer&) {}), kWidth, kHeight, 110, 55);
  const auto distance = [&](const std::array<std::uint8_t, 4>& p) {
    int d = 0;
    for (std::size_t c = 0; c < 3; ++c) d += std::abs(int{p[c]} - int{background[c]});
    return d;
  };
  const auto opaque = picture(1.0f);
  const auto translucent = picture(0.25f);
  EXPECT_GT(distance(opaque), 60);
  EXPECT_LT(distance(translucent), distance(opaque) / 2);
  EXPECT_GT(distance(translucent), 5);  // the paint still shows
}

TEST_F(ViewportPictures, LargeBoxFramedFromFar) {
  ProjectModel model = testing::empty_model();
  SceneObject box = testing::object_with_mesh("Big", testing::box_mesh(200));
  box.transform.position = {0, 100, 0};
  model.objects.push_back(box);
  const auto pixels = draw(model, [](ViewportRenderer& r) {
    r.camera.target = {0, 100, 0};
    r.camera.distance = 450;
  });
  EXPECT_TRUE(testing::matches_golden("large_box_far", kWidth, kHeight, pixels));
  // The whole box is drawn: its centre is lit, not background.
  EXPECT_GT(pixel_from_top(pixels, kWidth, kHeight, kWidth / 2, kHeight / 2)[0], 100);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
