#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Axis-aligned box from `lo` to `hi`, wound outward.
Mesh box(Vector3 lo, Vector3 hi) {
  std::vector<Vector3> p{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  return test::mesh_from_polygons(p,
                                  {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}});
}

// An L-shaped prism (cross-section in x, y), from z0 to z1, wound outward.
Mesh l_prism(float z0, float z1) {
  const std::vector<Vector2> outline{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.4f},
                                     {0.4f, 0.4f}, {0.4f, 0.8f}, {0.2f, 0.8f}};
  std::vector<Vector3> p;
  for (const Vector2 q : outline) p.push_back({q.x, q.y, z0});
  for (const Vector2 q : outline) p.push_back({q.x, q.y, z1});
  const int n = 6;
  std::vector<std::vector<int>> faces{{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}};
  for (int i = 0; i < n; ++i) faces.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
  return test::mesh_from_polygons(p, faces);
}

TEST(SubtractMesh, BoxThroughBoxLeavesTheAnalyticVolume) {
  ScopedSeededIds ids(21);
  const Mesh target = box({0, 0, 0}, {1, 1, 1});
  const Mesh cutter = box({0.25f, 0.25f, -0.5f}, {0.75f, 0.75f, 1.5f});
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  EXPECT_NEAR(test::signed_volume(result.mesh), 1.0 - 0.25, 1e-5);
  EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = 0}));  // a torus
  EXPECT_EQ(result.mesh.id, target.id);
  EXPECT_EQ(result.removed.size(), 2u);  // the caps of the two holes
  EXPECT_EQ(result.added.size(), 4u);    // the four walls of the tunnel
}

Mesh grid_box(int k) { return test::grid_cube_mesh(k); }

double face_volume(const Mesh& mesh) {
  IdMap<Vector3> positions;
  for (const Vertex& vertex : mesh.vertices) positions.emplace(vertex.id, vertex.position);
  std::vector<std::size_t> all(mesh.faces.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<std::uint8_t> reversed(all.size(), 0);
  return sum_faces_signed_volume(0.0f, all, mesh.faces, reversed, positions);
}

TEST(SubtractMesh, BoxThroughFinelyDividedBoxesLeavesTheAnalyticVolume) {
  // The cutter's cross-section lies inside one cell of the top and bottom
  // grids, however small the cells are.
  for (const int k : {1, 4, 8, 16, 32}) {
    ScopedSeededIds ids(27);
    const Mesh target = grid_box(k);
    const float cell = 1.0f / static_cast<float>(k);
    const float lo = static_cast<float>(k / 2) * cell + 0.25f * cell;
    const float hi = lo + 0.5f * cell;
    const Mesh cutter = box({lo, lo, -0.5f}, {hi, hi, 1.5f});
    const SubtractionResult result = subtract_mesh(target, cutter);
    ASSERT_TRUE(result.changed) << k;
    EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = 0})) << k;
    const double section = 0.25 * static_cast<double>(cell) * static_cast<double>(cell);
    EXPECT_NEAR(test::signed_volume(result.mesh), 1.0 - section, 1e-6 + 1e-3 * section) << k;
    EXPECT_NEAR(face_volume(result.mesh), 1.0 - section, 1e-4) << k;  // summed in floats
    EXPECT_EQ(result.removed.size(), 2u) << k;
    EXPECT_EQ(result.added.size(), 4u) << k;
  }
}

TEST(SubtractMesh, OffCentreHoleLeavesTheAnalyticVolume) {
  ScopedSeededIds ids(22);
  // A 0.5 x 1 hole through the whole height, inside the top and bottom
  // faces' outlines: no side face is crossed.
  const Mesh target = box({0, 0, 0}, {2, 2, 1});
  const Mesh cutter = box({0.5f, 0.5f, -1}, {1.0f, 1.5f, 2});
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  EXPECT_NEAR(test::signed_volume(result.mesh), 4.0 - 0.5, 1e-5);
  EXPECT_TRUE(test::is_closed_outward_mesh(result.mesh));
}

// A prism around the z axis through (0.5, 0.5), from z0 to z1.
Mesh cylinder(int segments, float radius, float z0, float z1) {
  return test::prism_mesh(segments, radius, {0.5f, 0.5f}, z0, z1);
}

TEST(SubtractMesh, CylinderThroughABoxKeepsItsGridFilledHolesClosed) {
  ScopedSeededIds ids(26);
  const Mesh target = box({0, 0, 0}, {1, 1, 1});
  const int segments = 16;
  const Mesh cutter = cylinder(segments, 0.3f, -0.5f, 1.5f);
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  const double section = 0.5 * segments * 0.09 * std::sin(2 * 3.14159265358979 / segments);
  EXPECT_NEAR(test::signed_volume(result.mesh), 1.0 - section, 1e-4);
  // The grid fill leaves T-junctions along the box's top and bottom edges.
  EXPECT_TRUE(is_closed_up_to_t_junctions(result.mesh));
  EXPECT_EQ(result.added.size(), static_cast<std::size_t>(segments));
}

// The ring method alone refuses these; subtract_mesh completes the last
// two by the exact path (exact_subtract_test.cpp).
TEST(SubtractMesh, RingMethodRefusalsLeaveTheTargetUnchanged) {
  ScopedSeededIds ids(23);
  const Mesh target = box({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* name;
    Mesh cutter;
  };
  const Case cases[] = {
      {"outside", box({2, 2, 2}, {3, 3, 3})},
      // Sorting the crossing points by angle cannot follow an L-shaped
      // cross-section: the hole would not match the walls.
      {"l-shaped cutter", l_prism(-0.5f, 1.5f)},
      // Only part of the cutter's cross-section lies inside the top face.
      {"overlapping an edge", box({0.5f, 0.5f, -0.5f}, {1.5f, 0.75f, 1.5f})},
  };
  for (const Case& c : cases) {
    const SubtractionResult result = subtract_by_rings(target, c.cutter);
    EXPECT_FALSE(result.changed) << c.name;
    EXPECT_EQ(result.mesh, target) << c.name;
  }
  const SubtractionResult outside = subtract_mesh(target, cases[0].cutter);
  EXPECT_FALSE(outside.changed);
  EXPECT_EQ(outside.mesh, target);
}

// The exact path completes both (exact_subtract_test.cpp).
TEST(SubtractMesh, RingMethodRefusesWallsThinnerThanTheMergeDistance) {
  ScopedSeededIds ids(24);
  // A plate 0.0005 thick: its two faces fall within one crossing distance.
  const Mesh target = box({0, 0, 0}, {1, 1, 0.0005f});
  const Mesh cutter = box({0.25f, 0.25f, -0.5f}, {0.75f, 0.75f, 0.5f});
  EXPECT_FALSE(subtract_by_rings(target, cutter).changed);
  // A sheet thinner than that cannot line what it cuts.
  const Mesh thick = box({0, 0, 0}, {1, 1, 1});
  const Mesh sheet = box({-1, -1, 0.5f}, {2, 2, 0.5005f});
  const SubtractionResult through_sheet = subtract_by_rings(thick, sheet);
  EXPECT_FALSE(through_sheet.changed);
  EXPECT_EQ(through_sheet.mesh, thick);
}

TEST(SubtractMesh, CutterInsideTheTargetLinesACavity) {
  ScopedSeededIds ids(25);
  const Mesh target = box({0, 0, 0}, {2, 2, 2});
  const Mesh cutter = box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f});
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  EXPECT_EQ(result.added.size(), 6u);
  EXPECT_TRUE(result.removed.empty());
  EXPECT_NEAR(test::signed_volume(result.mesh), 8.0 - 1.0, 1e-5);
}

TEST(RayParity, SharedEdgeCountsOnceAndNearHitsAreIgnored) {
  const Mesh cube = box({0, 0, 0}, {1, 1, 1});
  const auto triangles = mesh_fan_triangles(cube);
  EXPECT_EQ(triangles.size(), 12u);
  EXPECT_TRUE(point_inside_by_ray_parity({0.5f, 0.5f, 0.5f}, triangles));
  EXPECT_FALSE(point_inside_by_ray_parity({1.5f, 0.5f, 0.5f}, triangles));
  EXPECT_FALSE(point_inside_by_ray_parity({0.5f, 0.5f, 0.5f}, {}));
  // A point on the far wall: its own hit lies within 1e-4 and is skipped.
  EXPECT_FALSE(point_inside_by_ray_parity({1.0f, 0.5f, 0.5f}, triangles));
  // Two triangles of one quad sharing the diagonal the ray passes through.
  const std::vector<Triangle> quad{{{1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {{1, -1, -1}, {1, 1, 1}, {1, -1, 1}}};
  const Vector3 start = Vector3{1, 0, 0} - Vector3{0.87674385f, 0.23462076f, 0.41984919f} * 0.5f;
  EXPECT_TRUE(point_inside_by_ray_parity(start, quad));
  // An entry and an exit 0.0005 apart are two crossings, not one.
  const Mesh sheet = box({-1, -1, 0.5f}, {2, 2, 0.5005f});
  EXPECT_FALSE(point_inside_by_ray_parity({0.5f, 0.5f, 0.2f}, mesh_fan_triangles(sheet)));
}

TEST(ClipPolygonByPlanes, KeepsTheSideBehindAndDropsCollapsedPolygons) {
  const std::vector<SupportingPlane> planes{{{0, 0, 1}, {0, 0, 1}}};
  const std::vector<Vector3> wall{{0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {0, 0, 2}};
  const auto clipped = clip_polygon_by_planes(wall, planes);
  EXPECT_EQ(clipped.size(), 4u);
  for (const Vector3& p : clipped) EXPECT_LE(p.z, 1.0f);
  const std::vector<Vector3> sliver{{0, 0, 0}, {1, 0, 0}, {1, 0, 0.0005f}};
  EXPECT_LT(clip_polygon_by_planes(sliver, planes).size(), 3u);
}

TEST(IsClosedUpToTJunctions, AcceptsASplitSideAndRejectsAGap) {
  // Two quads side by side on top, matched below by one long quad: the top
  // middle vertex sits on the long quad's sides.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                                       {{0, 1, 4, 5}, {1, 2, 3, 4}, {5, 3, 2, 0}});
  EXPECT_TRUE(is_closed_up_to_t_junctions(mesh));
  mesh.faces.pop_back();
  EXPECT_FALSE(is_closed_up_to_t_junctions(mesh));
  EXPECT_TRUE(is_closed_up_to_t_junctions(box({0, 0, 0}, {1, 1, 1})));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
