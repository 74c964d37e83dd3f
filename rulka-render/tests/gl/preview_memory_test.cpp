// What the renderer holds per drawn triangle of a subdivision preview stays
// within what the preview budget counts for it (kPreviewBytesPerTriangle):
// the budget keeps the program's memory bounded only while that holds.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "rulka/base/id_source.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

class PreviewMemory : public testing::RenderGlTest {};

// A grid of n x n unit quads in y = 0.
Mesh grid_mesh(std::size_t n) {
  std::vector<Vector3> positions;
  std::vector<std::vector<std::size_t>> faces;
  for (std::size_t z = 0; z <= n; ++z) {
    for (std::size_t x = 0; x <= n; ++x) positions.push_back({static_cast<float>(x), 0.0f, static_cast<float>(z)});
  }
  for (std::size_t z = 0; z < n; ++z) {
    for (std::size_t x = 0; x < n; ++x) {
      const std::size_t a = z * (n + 1) + x;
      faces.push_back({a, a + n + 1, a + n + 2, a + 1});
    }
  }
  return testing::mesh_of(positions, faces);
}

// A 32 x 32 grid at Sub-D 2, painted, with the studio on and a floor below
// it (whose reflection is drawn).
TEST_F(PreviewMemory, ADrawnPreviewTriangleHoldsLessThanTheBudgetCounts) {
  ScopedSeededIds ids(2);
  ProjectModel model = testing::empty_model();
  model.render_settings.is_studio_renderer_enabled = true;
  SceneObject grid = testing::object_with_mesh("Grid", grid_mesh(32));
  grid.subdivision_level = 2;
  MaterialAtlas atlas;
  atlas.width = 64;
  atlas.height = 64;
  atlas.material_ids = {model.materials.front().id};
  atlas.texels.assign(64 * 64, 0);
  grid.uv_workspace.material_atlas = atlas;
  SceneObject floor = testing::object_with_mesh("Floor", testing::box_mesh(80));
  floor.transform.position = {16, -41, 16};
  model.objects.push_back(grid);
  model.objects.push_back(floor);
  ViewportRenderer renderer = create_renderer(model, 320, 200);
  sync_scene(renderer, model, 1);
  const ViewportRect rect{0, 0, 320, 200};
  prepare_viewport_frame(renderer, rect);
  build_viewport_overlays(renderer, rect);
  ASSERT_TRUE(renderer.studio.reflection_active);
  const std::size_t triangles = renderer.display.triangle_count();
  ASSERT_GE(triangles, 32u * 32u * 16u * 2u);
  EXPECT_LE(held_scene_bytes(renderer), kPreviewBytesPerTriangle * triangles);
}

std::int64_t buffer_bytes(unsigned buffer) {
  GLint64 bytes = 0;
  glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &bytes);
  return bytes;
}

// The overlay buffer's storage holds what the frames draw, not room for
// every vertex and edge of the snapshot: a software driver backs it with
// process memory and zeroes it whole, and in object mode a large mesh draws
// none of its elements.
TEST_F(PreviewMemory, TheOverlayBufferHoldsWhatTheFramesDraw) {
  ScopedSeededIds ids(3);
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Grid", grid_mesh(64)));
  ViewportRenderer renderer = create_renderer(testing::empty_model(), 320, 200);
  sync_scene(renderer, model, 1);
  const ViewportRect rect{0, 0, 320, 200};
  const std::uint64_t capacity = renderer.overlay_vertex_capacity;
  ASSERT_GE(capacity, 6u * (65u * 65u + 3u * renderer.edge_records.size()));
  struct Case {
    const char* what;
    SelectionMode mode;
    ShadingMode display;
    bool elements;  // whether the frame draws the grid's vertices or edges
  };
  const Case cases[] = {{"objects", SelectionMode::object, ShadingMode::shaded, false},
                        {"vertices", SelectionMode::vertex, ShadingMode::shaded, true},
                        {"wireframe", SelectionMode::object, ShadingMode::wireframe, true},
                        {"objects again", SelectionMode::object, ShadingMode::shaded, false}};
  platform::OffscreenTarget window(320, 200);
  std::int64_t most = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionState selection = default_selection_for(model);
    selection.mode = c.mode;
    sync_renderer_selection(renderer, selection);
    set_display_mode(renderer, c.display);
    prepare_viewport_frame(renderer, rect);
    build_viewport_overlays(renderer, rect);
    render_viewport(renderer, rect, window.framebuffer());
    const std::size_t drawn = renderer.overlay_vertex_count;
    if (c.elements) {
      ASSERT_GE(drawn, 6u * 65u * 65u);
    }
    ASSERT_EQ(renderer.overlay_uploaded.size(), drawn);
    const std::int64_t bytes = buffer_bytes(renderer.overlay_buffer.buffer.id());
    EXPECT_GE(bytes, static_cast<std::int64_t>(drawn * sizeof(OverlayVertex)));
    EXPECT_LE(bytes, static_cast<std::int64_t>(capacity * sizeof(OverlayVertex)));
    // It only grows, and it holds the frame's list.
    EXPECT_GE(bytes, most);
    most = bytes;
    if (drawn == 0) continue;
    std::vector<OverlayVertex> held(drawn);
    glGetNamedBufferSubData(renderer.overlay_buffer.buffer.id(), 0,
                            static_cast<GLsizeiptr>(drawn * sizeof(OverlayVertex)), held.data());
    EXPECT_EQ(std::memcmp(held.data(), renderer.overlay_uploaded.data(), drawn * sizeof(OverlayVertex)), 0);
  }
  // Object mode drew a few pivot arrows: far from room for every element.
  ViewportRenderer fresh = create_renderer(testing::empty_model(), 320, 200);
  sync_scene(fresh, model, 1);
  prepare_viewport_frame(fresh, rect);
  build_viewport_overlays(fresh, rect);
  render_viewport(fresh, rect, window.framebuffer());
  EXPECT_LT(buffer_bytes(fresh.overlay_buffer.buffer.id()),
            static_cast<std::int64_t>(capacity * sizeof(OverlayVertex) / 100));
  EXPECT_LE(held_scene_bytes(fresh), held_scene_bytes(renderer));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
