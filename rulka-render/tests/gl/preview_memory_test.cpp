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

template <class T>
std::size_t bytes_of(const std::vector<T>& list) {
  return list.capacity() * sizeof(T);
}

std::size_t buffer_bytes(const GlObject& buffer) {
  if (!buffer) return 0;
  GLint64 size = 0;
  glGetNamedBufferParameteri64v(buffer.id(), GL_BUFFER_SIZE, &size);
  return static_cast<std::size_t>(size);
}

// The studio's buffers and normals, the flat and placed forms, the pick
// index, the vertex and edge records and the overlay buffer.
std::size_t held_bytes(const ViewportRenderer& renderer) {
  std::size_t bytes = 0;
  for (const StudioObjectGeometry& object : renderer.studio.objects) {
    for (const GlObject* buffer :
         {&object.vertex_buffer, &object.index_buffer, &object.clip_buffer, &object.reflected_clip_buffer}) {
      bytes += buffer_bytes(*buffer);
    }
    bytes += bytes_of(object.cpu.normals);
  }
  std::set<const void*> seen;
  for (const DrawList* list : {&renderer.cage, &renderer.display}) {
    for (const DrawnMesh& mesh : list->meshes) {
      if (!seen.insert(mesh.placed.get()).second) continue;
      const PlacedMesh& placed = *mesh.placed;
      bytes += bytes_of(placed.world) + bytes_of(placed.order) + bytes_of(placed.uvs);
      if (!seen.insert(placed.flat.get()).second) continue;
      const FlatMesh& flat = *placed.flat;
      bytes += bytes_of(flat.positions) + bytes_of(flat.normals) + bytes_of(flat.uvs) + bytes_of(flat.corner_vertices) +
               bytes_of(flat.indices) + bytes_of(flat.triangle_faces) + bytes_of(flat.triangle_source_faces);
    }
  }
  const SnapshotPickIndex& pick = renderer.pick_index;
  bytes += bytes_of(pick.cage_links) + bytes_of(pick.faces) + bytes_of(pick.edge_ends);
  bytes += bytes_of(renderer.vertex_records) + bytes_of(renderer.edge_records);
  bytes += renderer.overlay_vertex_capacity * sizeof(OverlayVertex);
  return bytes;
}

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
  EXPECT_LE(held_bytes(renderer), kPreviewBytesPerTriangle * triangles);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
