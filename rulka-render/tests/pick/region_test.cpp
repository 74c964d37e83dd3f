#include <gtest/gtest.h>

#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/render/picking.hpp"
#include "rulka/render/scene_geometry.hpp"
#include "rulka/render/screen_projection.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::head_on_camera;
using testing::quad_records;
using testing::record_of;

class RegionSelection : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{31};
  ViewportRenderer renderer;
  ViewportRect rect{0, 0, 200, 200};
  void SetUp() override { renderer.camera = head_on_camera(1); }
  Vector2 screen(Vector3 p) const {
    const ScreenPoint s = project_to_screen(p, renderer.camera, rect);
    return {s.x, s.y};
  }
};

TEST_F(RegionSelection, RegionShapes) {
  struct Case {
    const char* what;
    SelectionRegion region;
    Vector2 point;
    bool inside;
  };
  const Case cases[] = {
      {"drag within radius", {{{10, 10}, {50, 10}}, 6, 0}, {50, 16}, true},
      {"drag beyond radius", {{{10, 10}, {50, 10}}, 6, 0}, {30, 17}, false},
      {"empty drag", {{}, 6, 0}, {0, 0}, false},
      {"box", {{{10, 10}, {50, 40}}, 1, 1}, {30, 20}, true},
      {"box reversed", {{{50, 40}, {10, 10}}, 1, 1}, {30, 20}, true},
      {"box grown by its radius", {{{10, 10}, {50, 40}}, 1, 1}, {51, 41}, true},
      {"single-point box", {{{10, 10}}, 2, 1}, {12, 8}, true},
      {"two-point lasso", {{{0, 0}, {100, 100}}, 2, 2}, {50, 50}, false},
      {"lasso inside", {{{0, 0}, {100, 0}, {0, 100}}, 2, 2}, {20, 20}, true},
      {"lasso outline within 2 px", {{{0, 0}, {100, 0}, {0, 100}}, 2, 2}, {51.4f, 51.4f}, true},
      {"lasso outline beyond 2 px", {{{0, 0}, {100, 0}, {0, 100}}, 2, 2}, {52.5f, 52.5f}, false},
      {"unknown shape", {{{0, 0}, {100, 0}, {0, 100}}, 2, 9}, {20, 20}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(region_contains_point(c.region, c.point), c.inside) << c.what;
  }
}

TEST_F(RegionSelection, FarSideOfAClosedBoxNeedsXray) {
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(10)));
  sync_scene_snapshot(renderer, model);
  // An orthographic scene camera from above, front and left, whose depth
  // range is short enough for the 0.015 slack to be a small distance: one
  // corner and three faces lie hidden.
  ViewportCamera orbit = head_on_camera(1);
  orbit.yaw = 0.4f;
  orbit.pitch = 0.5f;
  const CameraAxes axes = camera_axes(orbit);
  SceneCameraView view{axes.back * 15.0f, axes.right, axes.up, -axes.back};
  view.orthographic_size = 24;
  view.far_clip = 30;
  view.projection = 1;
  renderer.camera.scene_view = view;
  const SelectionRegion box{{{200, 200}, {0, 0}}, 1, 1};
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, 1).size(), 7u);
  // Each face once although it has two triangles, and none of the back.
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, 3).size(), 3u);
  renderer.component_xray = true;
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, 1).size(), 8u);
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, 2).size(), 12u);
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, 3).size(), 6u);
  EXPECT_TRUE(pick_elements_in_region(renderer, rect, box, 5).empty());
}

TEST_F(RegionSelection, EdgesCountByEndsOrMidpoint) {
  renderer.component_xray = true;
  const Uuid object = new_uuid();
  renderer.cage_records.push_back(record_of(object, new_uuid(), {-3, -3, -1}, {-2.9f, -3, -1}, {-3, -2.9f, -1}));
  EdgeRecord spanning{{new_uuid(), new_uuid()}, object, new_uuid(), {Vector3{-1, 0, 0}, Vector3{1, 0, 0}}};
  EdgeRecord crossing{{new_uuid(), new_uuid()}, object, new_uuid(), {Vector3{-1.2f, 0.4f, 0}, Vector3{0.6f, 1.4f, 0}}};
  renderer.edge_records = {spanning, crossing};
  // A box around the middle: spanning's midpoint is inside, crossing passes
  // through the box's corner with ends and midpoint outside.
  const Vector2 lo = screen({-0.2f, -0.2f, 0});
  const Vector2 hi = screen({0.2f, 1.1f, 0});
  const SelectionRegion box{{lo, hi}, 0, 1};
  const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, rect, box, 2);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].element_id, spanning.edge_id);
}

TEST_F(RegionSelection, ObjectsFromTrianglesAndNodesOnce) {
  const Uuid object = new_uuid();
  for (const DrawRecord& r : quad_records(object, new_uuid(), {-1, -1, 0}, {2, 0, 0}, {0, 2, 0})) {
    renderer.cage_records.push_back(r);
  }
  SceneNodeRecord node;
  node.object_id = object;
  renderer.scene_nodes.push_back(node);
  SceneNodeRecord lamp;
  lamp.object_id = new_uuid();
  lamp.world_transform.position = {0.5f, 0.5f, 1};
  renderer.scene_nodes.push_back(lamp);
  const SelectionRegion drag{{screen({0, 0, 0}), screen({0.5f, 0.5f, 0})}, 6, 0};
  const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, rect, drag, 0);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], (ViewportPick{ViewportPick::kObject, object, Uuid{}}));
  EXPECT_EQ(picked[1].object_id, lamp.object_id);
  // Nodes are found in object mode even in a zero-sized viewport.
  EXPECT_EQ(pick_elements_in_region(renderer, {0, 0, 0, 0}, {{{0, 0}}, 3, 0}, 0).size(), 2u);
}

// The binned search agrees with the scan, including points on shared edges
// and corners, on random triangle soups.
TEST(PickTriangleBins, AgreesWithTheScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-1.3f, 1.3f);
  std::uniform_real_distribution<float> depth(0.0f, 1.0f);
  const ViewportRect rect{0, 0, 100, 80};
  for (int round = 0; round < 20; ++round) {
    std::vector<PickTriangle> triangles;
    const int count = 1 + round * 15;
    for (int i = 0; i < count; ++i) {
      PickTriangle t;
      for (ScreenPoint& c : t.corners) c = {coordinate(rng), coordinate(rng), depth(rng)};
      // Some triangles share an edge with the previous one, at equal depths.
      if (i > 0 && i % 3 == 0) {
        t.corners[0] = triangles.back().corners[0];
        t.corners[1] = triangles.back().corners[2];
      }
      t.record = static_cast<std::uint32_t>(i);
      triangles.push_back(t);
    }
    const PickTriangleBins bins(triangles);
    std::vector<Vector2> points;
    for (int i = 0; i < 200; ++i) points.push_back({coordinate(rng), coordinate(rng)});
    for (const PickTriangle& t : triangles) {
      points.push_back({t.corners[0].x, t.corners[0].y});
      points.push_back({(t.corners[0].x + t.corners[1].x) / 2, (t.corners[0].y + t.corners[1].y) / 2});
    }
    for (const Vector2& p : points) {
      const Vector2 pixel = ndc_to_screen(p.x, p.y, rect);
      const Vector2 back{screen_to_ndc_x(pixel.x, rect), screen_to_ndc_y(pixel.y, rect)};
      const std::optional<float> scan = front_depth_at_point(triangles, rect, pixel);
      const std::optional<float> binned = bins.front_depth(back);
      ASSERT_EQ(scan.has_value(), binned.has_value());
      if (scan) {
        ASSERT_EQ(*scan, *binned);
      }
    }
  }
}

// The region selection against its direct form (every occlusion test a scan
// of all triangles) on random small scenes.
TEST(RegionSelectionFastForm, EqualsTheDirectRule) {
  ScopedSeededIds ids(41);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coordinate(-1.5f, 1.5f);
  const ViewportRect rect{10, 20, 160, 120};
  for (int round = 0; round < 12; ++round) {
    ViewportRenderer renderer;
    renderer.camera = head_on_camera(static_cast<std::uint8_t>(round % 2));
    renderer.camera.aspect = 160.0f / 120.0f;
    const Uuid object = new_uuid();
    for (int i = 0; i < 40; ++i) {
      const Vector3 a{coordinate(rng), coordinate(rng), coordinate(rng)};
      renderer.cage_records.push_back(record_of(object, new_uuid(), a,
                                                a + Vector3{coordinate(rng), coordinate(rng), 0.3f},
                                                a + Vector3{coordinate(rng), coordinate(rng), -0.3f}));
      renderer.vertex_records.push_back({object, new_uuid(), {coordinate(rng), coordinate(rng), coordinate(rng)}});
    }
    const SelectionRegion region{{{static_cast<float>(20 + round), 30}, {150, 130}}, 1, 1};

    // Direct: every vertex in the box, tested against the full scan.
    const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage_records, renderer.camera);
    std::vector<Uuid> expected;
    for (const VertexRecord& v : renderer.vertex_records) {
      const ScreenPoint p = project_to_screen(v.position, renderer.camera, rect);
      if (!region_contains_point(region, {p.x, p.y})) continue;
      const std::optional<float> d = front_depth_at_point(triangles, rect, {p.x, p.y});
      if (d && p.depth > *d + 0.015f) continue;
      expected.push_back(v.vertex_id);
    }
    std::vector<Uuid> actual;
    for (const ViewportPick& pick : pick_elements_in_region(renderer, rect, region, 1)) actual.push_back(pick.element_id);
    EXPECT_EQ(actual, expected) << "round " << round;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
