#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/lathe_profile.hpp"
#include "rulka/render/overlay/csg_overlay.hpp"
#include "rulka/render/overlay/lathe_preview.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

class CsgOverlay : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{71};
  ProjectModel model = testing::empty_model();
  CsgOverlayCache cache;
  SelectionState selection;
  CsgDocumentKey key{1, 0};
  void SetUp() override {
    model.objects.push_back(testing::object_with_mesh("Target", testing::box_mesh(2)));
    SceneObject cutter = testing::object_with_mesh("Cutter", testing::box_mesh(1));
    cutter.transform.position = {1, 0.2f, 0.1f};
    model.objects.push_back(cutter);
    selection.object_ids = {model.objects[0].id, model.objects[1].id};
  }
};

TEST_F(CsgOverlay, RebuildsOnlyWhenWhatItShowsChanges) {
  update_csg_overlay_cache(cache, model, key, selection, false);
  ASSERT_FALSE(cache.polygons.empty());
  const auto cut = cache.polygons;

  // Same sets in another insertion order, and a camera change (not an
  // input at all): nothing is rebuilt, so a poisoned list survives.
  cache.polygons = {{{9, 9, 9}}};
  SelectionState reordered;
  reordered.object_ids.insert(model.objects[1].id);
  reordered.object_ids.insert(model.objects[0].id);
  update_csg_overlay_cache(cache, model, key, reordered, false);
  EXPECT_EQ(cache.polygons.size(), 1u);

  // The other object made active swaps target and cutter and rebuilds
  // (the big box's edges cross no face of the small one).
  SelectionState swapped = selection;
  swapped.active_object_id = model.objects[1].id;
  update_csg_overlay_cache(cache, model, key, swapped, false);
  EXPECT_TRUE(cache.polygons.empty());
  swapped.active_object_id = model.objects[0].id;
  update_csg_overlay_cache(cache, model, key, swapped, false);
  EXPECT_EQ(cache.polygons, cut);

  // show_result rebuilds into the result's faces.
  update_csg_overlay_cache(cache, model, key, swapped, true);
  EXPECT_TRUE(cache.show_result);
  EXPECT_GT(cache.polygons.size(), cut.size());

  // A new document revision or preview generation rebuilds.
  cache.polygons = {{{9, 9, 9}}};
  update_csg_overlay_cache(cache, model, {1, 7}, selection, true);
  EXPECT_GT(cache.polygons.size(), 1u);
}

TEST_F(CsgOverlay, NeedsExactlyTwoVisibleObjectsInObjectMode) {
  struct Case {
    const char* what;
    SelectionMode mode;
    std::size_t selected;
    bool hide_second;
  };
  model.objects.push_back(testing::object_with_mesh("Third", testing::box_mesh(1)));
  const Case cases[] = {{"one", SelectionMode::object, 1, false},
                        {"three", SelectionMode::object, 3, false},
                        {"two in face mode", SelectionMode::face, 2, false},
                        {"one hidden", SelectionMode::object, 2, true}};
  for (const Case& c : cases) {
    ProjectModel shown = model;
    shown.objects[1].is_visible = !c.hide_second;
    SelectionState s;
    s.mode = c.mode;
    for (std::size_t i = 0; i < c.selected; ++i) s.object_ids.insert(shown.objects[i].id);
    CsgOverlayCache fresh;
    update_csg_overlay_cache(fresh, shown, key, s, false);
    EXPECT_TRUE(fresh.polygons.empty()) << c.what;
  }
}

TEST_F(CsgOverlay, SyncForcesARebuildAndGrowsTheBuffer) {
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  update_csg_overlay(renderer, model, key, selection, false);
  ASSERT_TRUE(renderer.csg_overlay_cache.selection_key.has_value());
  EXPECT_GE(renderer.overlay_vertex_capacity,
            snapshot_overlay_capacity(renderer.vertex_records.size(), renderer.edge_records.size()) +
                9 * csg_overlay_point_count(renderer.csg_overlay_cache));
  sync_scene_snapshot(renderer, model);
  EXPECT_FALSE(renderer.csg_overlay_cache.selection_key.has_value());
}

TEST(CsgOverlayVertices, FillsAndOutlinesByPolygonSize) {
  CsgOverlayCache cache;
  const ViewportCamera camera = testing::head_on_camera(0);
  const ViewportRect rect{0, 0, 100, 100};
  struct Case {
    std::vector<Vector3> polygon;
    std::size_t vertices;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2 * 3 + 4 * 6}, {{{0, 0, 0}, {1, 0, 0}}, 2 * 6}, {{{0, 0, 0}}, 0}};
  for (const Case& c : cases) {
    cache.polygons = {c.polygon};
    const std::vector<OverlayVertex> vertices = build_csg_overlay_vertices(cache, camera, rect);
    ASSERT_EQ(vertices.size(), c.vertices);
    if (c.polygon.size() == 4) {
      EXPECT_FLOAT_EQ(vertices[0].alpha, 0.16f);
      EXPECT_FLOAT_EQ(vertices.back().alpha, 0.92f);
    }
  }
}

// Sum of the fill triangles' areas in NDC, signed and unsigned.
std::pair<float, float> fill_areas(std::span<const OverlayVertex> fill) {
  float sum = 0, absolute = 0;
  for (std::size_t i = 0; i + 2 < fill.size(); i += 3) {
    const Vector3 a = fill[i].position, b = fill[i + 1].position, c = fill[i + 2].position;
    const float area = 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    sum += area;
    absolute += std::abs(area);
  }
  return {sum, absolute};
}

TEST(CsgOverlayVertices, ADentedCutOutlineFillsOnlyItsInside) {
  // Sorted by angle around its centre (2, 1.8) as cut outlines are, with a
  // dent at (2, 1): the fan from (0, 0) would turn back over the dent.
  CsgOverlayCache cache;
  cache.polygons = {{{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}};
  const ViewportCamera camera = testing::head_on_camera(0);
  const std::vector<OverlayVertex> vertices = build_csg_overlay_vertices(cache, camera, ViewportRect{0, 0, 100, 100});
  ASSERT_EQ(vertices.size(), 5 * 3 + 5 * 6);
  const auto [sum, absolute] = fill_areas(std::span(vertices).first(15));
  EXPECT_GT(std::abs(sum), 0.0f);
  EXPECT_NEAR(absolute, std::abs(sum), 1e-6f * absolute);

  // The result's faces keep the fan from their first corner.
  cache.show_result = true;
  EXPECT_EQ(build_csg_overlay_vertices(cache, camera, ViewportRect{0, 0, 100, 100}).size(), 3 * 3 + 5 * 6);
}

LathePreviewRequest request_of(std::vector<Vector2> points, std::uint16_t segments) {
  LathePreviewRequest request;
  request.points = std::move(points);
  request.segments = segments;
  request.profile_subdivisions = 1;
  return request;
}

// The plane, its outline (4), both axes (2) and the ticks (8).
constexpr std::size_t kFrameLines = 14;

TEST(LathePreview, RingsCapsAndMarkers) {
  struct Case {
    std::uint16_t segments;
    std::size_t ring_points;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{3, 3}, Case{4, 4}, Case{32, 32}}) {
    LathePreview preview;
    // One point on the axis: a marker, no ring.
    const std::vector<Vector2> points{{0, 0}, {1, 1}, {0.5f, 2}};
    update_lathe_preview_geometry(preview, request_of(points, c.segments));
    const std::size_t smoothed = smooth_lathe_profile(points, 1).size();
    EXPECT_EQ(preview.triangles.size(), 2 + 12 * smoothed);
    EXPECT_EQ(preview.lines.size(), kFrameLines + (smoothed - 1) + (smoothed - 1) * c.ring_points)
        << c.segments << " segments";
  }

  // A single point with both caps: two equal cap lines, no profile, no ring.
  LathePreview preview;
  LathePreviewRequest one = request_of({{1, 2}}, 8);
  one.bottom_cap = one.top_cap = true;
  update_lathe_preview_geometry(preview, one);
  ASSERT_EQ(preview.lines.size(), kFrameLines + 2);
  EXPECT_EQ(preview.lines[kFrameLines].b, (Vector3{1, 2, 0}));
  EXPECT_EQ(preview.lines[kFrameLines + 1].b, (Vector3{1, 2, 0}));
  EXPECT_EQ(preview.triangles.size(), 2u + 12u);
}

TEST(LathePreview, RebuildsOnChangeAndEmptiesWhenTheToolEnds) {
  LathePreview preview;
  update_lathe_preview_geometry(preview, request_of({{1, 0}, {1, 1}}, 8));
  preview.lines.clear();  // an unchanged request must not rebuild
  update_lathe_preview_geometry(preview, request_of({{1, 0}, {1, 1}}, 8));
  EXPECT_TRUE(preview.lines.empty());
  update_lathe_preview_geometry(preview, request_of({{1, 0}, {1.5f, 1}}, 8));
  EXPECT_FALSE(preview.lines.empty());
  update_lathe_preview_geometry(preview, std::nullopt);
  EXPECT_TRUE(preview.lines.empty());
  EXPECT_TRUE(preview.triangles.empty());
  EXPECT_FALSE(preview.request.has_value());
  update_lathe_preview_geometry(preview, request_of({{1, 0}, {1.5f, 1}}, 8));
  EXPECT_FALSE(preview.lines.empty());

  // Projected: three vertices per triangle, six per line, lines lifted.
  const ViewportCamera camera = testing::head_on_camera(0);
  const std::vector<OverlayVertex> vertices = build_lathe_overlay_vertices(preview, camera, {0, 0, 100, 100});
  EXPECT_EQ(vertices.size(), 3 * preview.triangles.size() + 6 * preview.lines.size());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
