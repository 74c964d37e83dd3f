// What the renderer holds per drawn triangle of a subdivision preview stays
// within what the preview budget counts for it (kPreviewBytesPerTriangle):
// the budget keeps the program's memory bounded only while that holds.
#include <gtest/gtest.h>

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

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
