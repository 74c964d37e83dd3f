#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/pick/picking.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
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
      {"drag within radius", {{{10, 10}, {50, 10}}, 6, RegionKind::drag}, {50, 16}, true},
      {"drag beyond radius", {{{10, 10}, {50, 10}}, 6, RegionKind::drag}, {30, 17}, false},
      {"empty drag", {{}, 6, RegionKind::drag}, {0, 0}, false},
      {"box", {{{10, 10}, {50, 40}}, 1, RegionKind::box}, {30, 20}, true},
      {"box reversed", {{{50, 40}, {10, 10}}, 1, RegionKind::box}, {30, 20}, true},
      {"box grown by its radius", {{{10, 10}, {50, 40}}, 1, RegionKind::box}, {51, 41}, true},
      {"single-point box", {{{10, 10}}, 2, RegionKind::box}, {12, 8}, true},
      {"two-point lasso", {{{0, 0}, {100, 100}}, 2, RegionKind::lasso}, {50, 50}, false},
      {"lasso inside", {{{0, 0}, {100, 0}, {0, 100}}, 2, RegionKind::lasso}, {20, 20}, true},
      {"lasso outline within 2 px", {{{0, 0}, {100, 0}, {0, 100}}, 2, RegionKind::lasso}, {51.4f, 51.4f}, true},
      {"lasso outline beyond 2 px", {{{0, 0}, {100, 0}, {0, 100}}, 2, RegionKind::lasso}, {52.5f, 52.5f}, false},
      {"unknown shape", {{{0, 0}, {100, 0}, {0, 100}}, 2, static_cast<RegionKind>(9)}, {20, 20}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(region_contains_point(c.region, c.point), c.inside) << c.what;
  }
}

TEST_F(RegionSelection, FarSideOfAClosedBoxNeedsXray) {
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(10)));
  sync_scene_snapshot(renderer, model);
  // An orthographic scene camera from above, front and left: one corner and
  // three faces lie hidden.
  ViewportCamera orbit = head_on_camera(1);
  orbit.yaw = 0.4f;
  orbit.pitch = 0.5f;
  const CameraAxes axes = camera_axes(orbit);
  SceneCameraView view{axes.back * 15.0f, axes.right, axes.up, -axes.back};
  view.orthographic_size = 24;
  view.far_clip = 30;
  view.projection = SceneCameraProjection::orthographic;
  renderer.camera.scene_view = view;
  const SelectionRegion box{{{200, 200}, {0, 0}}, 1, RegionKind::box};
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::vertex).size(), 7u);
  // Each face once although it has two triangles, and none of the back.
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::face).size(), 3u);
  renderer.component_xray = true;
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::vertex).size(), 8u);
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::edge).size(), 12u);
  EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::face).size(), 6u);
  EXPECT_TRUE(pick_elements_in_region(renderer, rect, box, SelectionMode::camera).empty());
}

// The orbit views hide a closed box's far side at every usual distance: the
// perspective view, whose depths bunch up towards 1, and the isometric one,
// whose depth range is 200 units deep.
TEST_F(RegionSelection, OrbitViewsHideTheFarSideOfABox) {
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2)));
  sync_scene_snapshot(renderer, model);
  struct Case {
    const char* what;
    std::uint8_t projection;
    float distance;
  };
  const Case cases[] = {
      {"perspective, close", 0, 3.5f}, {"perspective, usual", 0, 6}, {"perspective, far", 0, 40}, {"isometric", 1, 6}};
  const SelectionRegion box{{{-600, -600}, {800, 800}}, 1, RegionKind::box};  // beyond the view too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.camera = head_on_camera(c.projection);
    renderer.camera.yaw = 0.4f;
    renderer.camera.pitch = 0.5f;
    renderer.camera.distance = c.distance;
    renderer.component_xray = false;
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::vertex).size(), 7u);
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::edge).size(), 9u);
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::face).size(), 3u);
    renderer.component_xray = true;
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::vertex).size(), 8u);
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::edge).size(), 12u);
    EXPECT_EQ(pick_elements_in_region(renderer, rect, box, SelectionMode::face).size(), 6u);
  }
}

TEST_F(RegionSelection, EdgesCountByEndsOrMidpoint) {
  renderer.component_xray = true;
  const Uuid object = new_uuid();
  const DrawRecord corner = record_of(object, new_uuid(), {-3, -3, -1}, {-2.9f, -3, -1}, {-3, -2.9f, -1});
  renderer.cage = testing::list_of_records(std::span(&corner, 1));
  EdgeRecord spanning{{new_uuid(), new_uuid()}, object, new_uuid(), {Vector3{-1, 0, 0}, Vector3{1, 0, 0}}};
  EdgeRecord crossing{{new_uuid(), new_uuid()}, object, new_uuid(), {Vector3{-1.2f, 0.4f, 0}, Vector3{0.6f, 1.4f, 0}}};
  renderer.edge_records = {spanning, crossing};
  // A box around the middle: spanning's midpoint is inside, crossing passes
  // through the box's corner with ends and midpoint outside.
  const Vector2 lo = screen({-0.2f, -0.2f, 0});
  const Vector2 hi = screen({0.2f, 1.1f, 0});
  const SelectionRegion box{{lo, hi}, 0, RegionKind::box};
  const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, rect, box, SelectionMode::edge);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].element_id, spanning.edge_id);
}

TEST_F(RegionSelection, ObjectsFromTrianglesAndNodesOnce) {
  const Uuid object = new_uuid();
  renderer.cage = testing::list_of_records(quad_records(object, new_uuid(), {-1, -1, 0}, {2, 0, 0}, {0, 2, 0}));
  SceneNodeRecord node;
  node.object_id = object;
  renderer.scene_nodes.push_back(node);
  SceneNodeRecord lamp;
  lamp.object_id = new_uuid();
  lamp.world_transform.position = {0.5f, 0.5f, 1};
  renderer.scene_nodes.push_back(lamp);
  const SelectionRegion drag{{screen({0, 0, 0}), screen({0.5f, 0.5f, 0})}, 6, RegionKind::drag};
  const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, rect, drag, SelectionMode::object);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], (ViewportPick{ViewportPick::Kind::object, object, Uuid{}}));
  EXPECT_EQ(picked[1].object_id, lamp.object_id);
  // Nodes are found in object mode even in a zero-sized viewport.
  EXPECT_EQ(
      pick_elements_in_region(renderer, {0, 0, 0, 0}, {{{0, 0}}, 3, RegionKind::drag}, SelectionMode::object).size(),
      2u);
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
    const OcclusionRule rule(head_on_camera(static_cast<std::uint8_t>(round % 2)));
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
      // Hidden or not, right at the rule's edge too.
      const float edge = scan ? rule.hidden_beyond(*scan) : 0.5f;
      for (const float d : {depth(rng), edge, std::nextafter(edge, 2.0f), std::nextafter(edge, -1.0f), 0.0f, 1.0f,
                            std::numeric_limits<float>::quiet_NaN()}) {
        ASSERT_EQ(bins.hides(back, d, rule), rule.hides(scan, d)) << d;
      }
    }
  }
}

// A point of a random scene: for the isometric camera anywhere in a slab
// 20 units deep; for the perspective one at a random distance from the eye
// (z = 5) inside the view, down to 0.05 units, so that depths differ by more
// than the occlusion slack.
Vector3 scene_point(std::mt19937& rng, bool perspective) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  if (!perspective) return {1.5f * unit(rng), 1.5f * unit(rng), 10.0f * unit(rng)};
  const float distance = std::uniform_real_distribution<float>(0.05f, 6.0f)(rng);
  return {0.5f * distance * unit(rng), 0.5f * distance * unit(rng), 5.0f - distance};
}

// The selection rules written out plainly: every occlusion test a scan of all
// triangles, each pick appended unless already listed.
std::vector<ViewportPick> direct_region_pick(const ViewportRenderer& renderer, const ViewportRect& rect,
                                             const SelectionRegion& region, SelectionMode mode, int& hidden) {
  std::vector<ViewportPick> out;
  const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage, renderer.camera);
  const OcclusionRule rule(renderer.camera);
  const auto add = [&](Vector2 at, float depth, const ViewportPick& pick) {
    const std::optional<float> surface = front_depth_at_point(triangles, rect, at);
    if (!renderer.component_xray && rule.hides(surface, depth)) {
      ++hidden;
      return;
    }
    if (std::find(out.begin(), out.end(), pick) == out.end()) out.push_back(pick);
  };
  const auto in = [&](const ScreenPoint& p) { return region_contains_point(region, {p.x, p.y}); };
  const auto at = [&](Vector3 p) { return project_to_screen(p, renderer.camera, rect); };
  if (mode == SelectionMode::vertex) {
    for (const VertexRecord& v : renderer.vertex_records) {
      const ScreenPoint p = at(v.position);
      if (in(p)) add({p.x, p.y}, p.depth, {ViewportPick::Kind::vertex, v.object_id, v.vertex_id});
    }
  } else if (mode == SelectionMode::edge) {
    for (const EdgeRecord& e : renderer.edge_records) {
      const ScreenPoint a = at(e.positions[0]);
      const ScreenPoint b = at(e.positions[1]);
      const ScreenPoint m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0};
      if (in(a) || in(b) || in(m))
        add({m.x, m.y}, (a.depth + b.depth) * 0.5f, {ViewportPick::Kind::edge, e.object_id, e.edge_id});
    }
  } else {
    for (const DrawnMesh& mesh : renderer.cage.meshes) {
      for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
        const DrawTriangle r = draw_triangle(mesh, k);
        const ScreenPoint c0 = at(r.positions[0]);
        const ScreenPoint c1 = at(r.positions[1]);
        const ScreenPoint c2 = at(r.positions[2]);
        const ScreenPoint g{(c0.x + c1.x + c2.x) / 3.0f, (c0.y + c1.y + c2.y) / 3.0f, 0};
        if (!(in(g) || in(c0) || in(c1) || in(c2))) continue;
        const ViewportPick pick =
            mode == SelectionMode::face
                ? ViewportPick{ViewportPick::Kind::face, mesh.object_id, *triangle_face_id(mesh, r)}
                : ViewportPick{ViewportPick::Kind::object, mesh.object_id, Uuid{}};
        add({g.x, g.y}, (c0.depth + c1.depth + c2.depth) / 3.0f, pick);
      }
    }
  }
  return out;
}

// The region selection against its direct form on random small scenes with
// repeated ids (a face's triangles apart in the list), triangles through the
// eye plane, every region shape and mode, with and without x-ray.
TEST(RegionSelectionFastForm, EqualsTheDirectRule) {
  ScopedSeededIds ids(41);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const ViewportRect rect{10, 20, 160, 120};
  int hidden = 0;
  int listed = 0;
  for (int round = 0; round < 24; ++round) {
    const bool perspective = round % 2 == 0;
    ViewportRenderer renderer;
    renderer.camera = head_on_camera(perspective ? 0 : 1);
    renderer.camera.aspect = 160.0f / 120.0f;
    renderer.component_xray = round % 6 == 5;
    std::vector<Uuid> pool;
    for (int i = 0; i < 24; ++i) pool.push_back(new_uuid());
    const std::array<Uuid, 2> objects{new_uuid(), new_uuid()};
    const auto any_of = [&](const auto& list) {
      return list[static_cast<std::size_t>(unit(rng) * 0.999f * list.size())];
    };
    std::vector<DrawRecord> cage;
    for (int i = 0; i < 60; ++i) {
      const Vector3 a = scene_point(rng, perspective);
      const Vector3 b = a + (scene_point(rng, perspective) - a) * 0.3f;
      const Vector3 c = a + (scene_point(rng, perspective) - a) * 0.3f;
      cage.push_back(record_of(any_of(objects), any_of(pool), a, b, c));
      renderer.vertex_records.push_back({any_of(objects), any_of(pool), scene_point(rng, perspective)});
      renderer.edge_records.push_back(
          {{}, any_of(objects), any_of(pool), {scene_point(rng, perspective), scene_point(rng, perspective)}});
    }
    // Triangles through the eye plane, cut by the near plane.
    for (int i = 0; i < 3 && perspective; ++i) {
      cage.push_back(record_of(objects[0], any_of(pool), {0.1f * i, 0, 3}, {0.5f, 0.2f, 7}, {-0.3f, 0.4f, 4.99f}));
    }
    renderer.cage = testing::list_of_records(cage);
    std::vector<Vector2> points;
    for (int i = 0; i < 6; ++i) points.push_back({10 + 160 * unit(rng), 20 + 120 * unit(rng)});
    const SelectionRegion region{points, round % 3 == 0 ? 12.0f : 2.0f, static_cast<RegionKind>(round % 3)};

    for (const SelectionMode mode :
         {SelectionMode::object, SelectionMode::vertex, SelectionMode::edge, SelectionMode::face}) {
      const std::vector<ViewportPick> expected = direct_region_pick(renderer, rect, region, mode, hidden);
      listed += static_cast<int>(expected.size());
      EXPECT_EQ(pick_elements_in_region(renderer, rect, region, mode), expected)
          << "round " << round << " mode " << int(mode);
    }
  }
  // The scenes reach both sides of every test.
  EXPECT_GT(hidden, 20);
  EXPECT_GT(listed, 200);
}

// Long drag paths and lassos, whose test files the path's points and sides
// in a grid: with x-ray every vertex and edge the direct test takes is
// listed, including places right at a path point's radius, on a lasso's
// corners and sides, and regions the grid hands back to the direct test.
TEST(RegionSelectionFastForm, LongPathsAndLassosEqualTheDirectTest) {
  ScopedSeededIds ids(47);
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const ViewportRect rect{0, 0, 400, 300};
  ViewportRenderer renderer;
  renderer.camera = head_on_camera(1);
  renderer.camera.aspect = 400.0f / 300.0f;
  renderer.component_xray = true;
  const Uuid object = new_uuid();
  const DrawRecord corner = record_of(object, new_uuid(), {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0});
  renderer.cage = testing::list_of_records(std::span(&corner, 1));
  for (int j = 0; j < 45; ++j) {
    for (int i = 0; i < 60; ++i) {
      const Vector3 p{-2.7f + 5.4f * (static_cast<float>(i) + unit(rng)) / 60.0f,
                      -2.0f + 4.0f * (static_cast<float>(j) + unit(rng)) / 45.0f, 0};
      renderer.vertex_records.push_back({object, new_uuid(), p});
      if (i > 0)
        renderer.edge_records.push_back({{}, object, new_uuid(), {renderer.vertex_records.end()[-2].position, p}});
    }
  }
  std::vector<Vector2> pixels;
  for (const VertexRecord& v : renderer.vertex_records) {
    const ScreenPoint s = project_to_screen(v.position, renderer.camera, rect);
    pixels.push_back({s.x, s.y});
  }
  const auto any_pixel = [&] { return pixels[static_cast<std::size_t>(unit(rng) * 0.999f * pixels.size())]; };
  const float nan = std::numeric_limits<float>::quiet_NaN();

  struct Case {
    const char* what;
    SelectionRegion region;
  };
  std::vector<Case> cases;
  {  // a stroke of 300 points, some exactly a radius from a vertex
    SelectionRegion drag{{}, 6, RegionKind::drag};
    for (int i = 0; i < 300; ++i) {
      const float t = static_cast<float>(i) / 300.0f;
      drag.points.push_back({20 + 360 * t, 150 + 100 * std::sin(30 * t)});
      if (i % 10 == 0) {
        const Vector2 v = any_pixel();
        drag.points.push_back({v.x + 6, v.y});
        drag.points.push_back({v.x, std::nextafter(v.y - 6, 0.0f)});
        drag.points.push_back({v.x - 6 * 0.6f, v.y + 6 * 0.8f});
      }
    }
    cases.push_back({"long stroke", drag});
  }
  {  // an ellipse of 240 points, every eighth on a vertex
    SelectionRegion lasso{{}, 2, RegionKind::lasso};
    for (int i = 0; i < 240; ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / 240.0f;
      lasso.points.push_back({200 + 170 * std::cos(t), 150 + 120 * std::sin(t)});
      if (i % 8 == 0) lasso.points.push_back(any_pixel());
    }
    cases.push_back({"ellipse lasso", lasso});
  }
  {  // a polygon through vertices, so that sides pass through them
    SelectionRegion lasso{{}, 2, RegionKind::lasso};
    for (int i = 0; i < 40; ++i) lasso.points.push_back(any_pixel());
    cases.push_back({"lasso through vertices", lasso});
  }
  {  // long sides across the whole view, handed to the direct test
    SelectionRegion lasso{{}, 2, RegionKind::lasso};
    for (int i = 0; i < 400; ++i) lasso.points.push_back({i % 2 == 0 ? 0.0f : 400.0f, 300 * unit(rng)});
    cases.push_back({"scribbled lasso", lasso});
  }
  cases.push_back({"stroke with a NaN point", {{{10, 10}, {nan, 5}, {200, 150}}, 6, RegionKind::drag}});
  cases.push_back({"lasso with an infinite point",
                   {{{10, 10}, {300, 20}, {std::numeric_limits<float>::infinity(), 200}}, 2, RegionKind::lasso}});
  cases.push_back({"stroke with a NaN radius", {{{10, 10}, {200, 150}}, nan, RegionKind::drag}});
  cases.push_back({"two-point lasso", {{{10, 10}, {300, 200}}, 2, RegionKind::lasso}});
  cases.push_back({"empty stroke", {{}, 6, RegionKind::drag}});
  cases.push_back({"single-point stroke", {{pixels[700]}, 0, RegionKind::drag}});

  int listed = 0;
  for (const Case& c : cases) {
    for (const SelectionMode mode : {SelectionMode::vertex, SelectionMode::edge}) {
      int hidden = 0;
      const std::vector<ViewportPick> expected = direct_region_pick(renderer, rect, c.region, mode, hidden);
      listed += static_cast<int>(expected.size());
      EXPECT_EQ(pick_elements_in_region(renderer, rect, c.region, mode), expected) << c.what << " mode " << int(mode);
    }
  }
  EXPECT_GT(listed, 2000);
}

// A grid of n x n quads over [-1, 1]² with random heights around `z`.
Mesh bumpy_grid(std::mt19937& rng, std::size_t n, float z) {
  std::uniform_real_distribution<float> bump(-0.6f, 0.6f);
  std::vector<Vector3> positions;
  for (std::size_t j = 0; j <= n; ++j) {
    for (std::size_t i = 0; i <= n; ++i) {
      positions.push_back({-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n),
                           -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(n), z + bump(rng)});
    }
  }
  std::vector<std::vector<std::size_t>> faces;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t a = j * (n + 1) + i;
      faces.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  }
  return testing::mesh_of(positions, faces);
}

// Synchronised scenes, whose index links corners to vertices and tells
// whether ids repeat: the region selection equals the direct rule with ids
// once and with each kind of repeat (which must still be dropped).
TEST(RegionSelectionFastForm, SynchronisedScenesWithAndWithoutRepeatedIds) {
  ScopedSeededIds ids(43);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const ViewportRect rect{10, 20, 160, 120};
  // 0 none, 1 a vertex id, 2 an edge id, 3 a face id, 4 an object id; 5 ids
  // once, with a corner at infinity behind the grids.
  const char* const repeats[] = {"ids once",        "a vertex id twice",  "an edge id twice",
                                 "a face id twice", "an object id twice", "a corner at infinity"};
  int hidden = 0;
  int listed = 0;
  for (int repeat = 0; repeat < 6; ++repeat) {
    ProjectModel model = testing::empty_model();
    // The far grid lies more than the occlusion slack deeper for both
    // cameras; the near one comes close to the perspective eye, so that its
    // bumps hide each other too.
    model.objects.push_back(testing::object_with_mesh("Near", bumpy_grid(rng, 6, 0.3f)));
    model.objects.push_back(testing::object_with_mesh("Far", bumpy_grid(rng, 6, 0)));
    model.objects[1].transform.position = {0.4f, 0.3f, -4};
    model.objects[1].transform.scale = {3, 3, 1};
    Mesh& near = model.objects[0].mesh;
    if (repeat == 1) near.vertices[30].id = near.vertices[3].id;
    if (repeat == 2) near.edges[40].id = near.edges[2].id;
    if (repeat == 3) near.faces[20].id = near.faces[1].id;
    if (repeat == 4) model.objects[1].id = model.objects[0].id;
    if (repeat == 5) near.vertices[24].position.z = -std::numeric_limits<float>::infinity();
    for (int round = 0; round < 6; ++round) {
      ViewportRenderer renderer;
      sync_scene_snapshot(renderer, model);
      ASSERT_TRUE(renderer.pick_index.built);
      renderer.camera = head_on_camera(round % 2 == 0 ? 0 : 1);
      renderer.camera.distance = 1;
      renderer.camera.aspect = 160.0f / 120.0f;
      renderer.camera.pitch = 0.9f * (unit(rng) - 0.5f);
      renderer.camera.yaw = 0.9f * (unit(rng) - 0.5f);
      renderer.component_xray = round == 5;
      std::vector<Vector2> points;
      for (int i = 0; i < 6; ++i) points.push_back({10 + 160 * unit(rng), 20 + 120 * unit(rng)});
      if (round == 1) points = {{5, 15}, {175, 145}};  // the whole view; round 4 a box across part of it
      const SelectionRegion region{points, round % 3 == 0 ? 12.0f : 2.0f, static_cast<RegionKind>(round % 3)};
      for (const SelectionMode mode :
           {SelectionMode::object, SelectionMode::vertex, SelectionMode::edge, SelectionMode::face}) {
        const std::vector<ViewportPick> expected = direct_region_pick(renderer, rect, region, mode, hidden);
        listed += static_cast<int>(expected.size());
        EXPECT_EQ(pick_elements_in_region(renderer, rect, region, mode), expected)
            << repeats[repeat] << ", round " << round << " mode " << int(mode);
      }
    }
  }
  EXPECT_GT(hidden, 20) << hidden;
  EXPECT_GT(listed, 200) << listed;
}

// Elements right at the edge of hiding: behind a bumpy sheet, each vertex
// lies on the eye's ray through a random place, at the last float step the
// rule leaves visible or the first it hides (found by bisection), and edges
// join such vertices of nearby places. Hundreds of them, so that the grid of
// the fast form has many cells, in both views.
TEST(RegionSelectionFastForm, ElementsAtTheEdgeOfHidingEqualTheDirectRule) {
  ScopedSeededIds ids(53);
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const ViewportRect rect{0, 0, 320, 240};
  int hidden = 0;
  int listed = 0;
  for (const std::uint8_t projection : {0, 1}) {
    SCOPED_TRACE(projection == 0 ? "perspective" : "isometric");
    ViewportRenderer renderer;
    renderer.camera = head_on_camera(projection);
    renderer.camera.aspect = 320.0f / 240.0f;
    const Uuid object = new_uuid();
    const int n = 10;
    std::vector<float> heights;
    for (int i = 0; i < (n + 1) * (n + 1); ++i) heights.push_back(0.4f * unit(rng));
    const auto corner = [&](int i, int j) {
      return Vector3{-1.6f + 3.2f * static_cast<float>(i) / n, -1.6f + 3.2f * static_cast<float>(j) / n,
                     heights[static_cast<std::size_t>(j * (n + 1) + i)]};
    };
    std::vector<DrawRecord> cage;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const Uuid face = new_uuid();
        cage.push_back(record_of(object, face, corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)));
        cage.push_back(record_of(object, face, corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)));
      }
    }
    renderer.cage = testing::list_of_records(cage);
    const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage, renderer.camera);
    const OcclusionRule rule(renderer.camera);
    // The point at parameter t on the eye's ray through (x, y, 0): t = 1 on
    // that plane, larger farther away.
    const auto on_ray = [&](float x, float y, float t) {
      return projection == 0 ? Vector3{t * x, t * y, 5.0f - 5.0f * t} : Vector3{x, y, 5.0f - 5.0f * t};
    };
    const auto depth_of = [&](Vector3 p) { return project_to_screen(p, renderer.camera, rect).depth; };
    for (int v = 0; v < 400; ++v) {
      const float x = 1.4f * unit(rng);
      const float y = 1.4f * unit(rng);
      const ScreenPoint s = project_to_screen(on_ray(x, y, 1), renderer.camera, rect);
      const std::optional<float> surface = front_depth_at_point(triangles, rect, {s.x, s.y});
      if (!surface) continue;
      const float edge = rule.hidden_beyond(*surface);
      // The last t whose depth the rule leaves visible, and the next float.
      float lo = 0.5f;
      float hi = 2.0f;
      for (float mid = (lo + hi) / 2; lo < mid && mid < hi; mid = (lo + hi) / 2) {
        (depth_of(on_ray(x, y, mid)) > edge ? hi : lo) = mid;
      }
      const float t = v % 2 == 0 ? lo : hi;
      renderer.vertex_records.push_back({object, new_uuid(), on_ray(x, y, t)});
      // An edge to the same kind of point a little way off.
      const float dx = 0.02f * unit(rng);
      const float dy = 0.02f * unit(rng);
      renderer.edge_records.push_back(
          {{}, object, new_uuid(), {on_ray(x, y, t), on_ray(x + dx, y + dy, t * (1.0f + 1e-4f * unit(rng)))}});
    }
    const SelectionRegion box{{{0, 0}, {320, 240}}, 1, RegionKind::box};
    SelectionRegion lasso{{}, 2, RegionKind::lasso};
    for (int i = 0; i < 24; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / 24.0f;
      lasso.points.push_back({160 + 140 * std::cos(a), 120 + 100 * std::sin(a)});
    }
    for (const SelectionRegion* region : std::array<const SelectionRegion*, 2>{&box, &lasso}) {
      for (const SelectionMode mode : {SelectionMode::vertex, SelectionMode::edge, SelectionMode::face}) {
        const std::vector<ViewportPick> expected = direct_region_pick(renderer, rect, *region, mode, hidden);
        listed += static_cast<int>(expected.size());
        EXPECT_EQ(pick_elements_in_region(renderer, rect, *region, mode), expected)
            << "shape " << int(region->shape) << " mode " << int(mode);
      }
    }
  }
  // Both sides of the edge are met often.
  EXPECT_GT(hidden, 400) << hidden;
  EXPECT_GT(listed, 400) << listed;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
