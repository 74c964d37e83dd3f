#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/circlify.hpp"
#include "rulka/core/modeling/tool_face_helpers.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

using Mode = ComponentSelectionMode;

// Grid 2 x 2: boundary vertices in order around (corners and side midpoints).
const std::vector<int> kBoundary{0, 1, 2, 5, 8, 7, 6, 3};

IdSet all_faces(const Mesh& mesh) {
  IdSet ids;
  for (const Face& f : mesh.faces) ids.insert(f.id);
  return ids;
}

TEST(Circlify, GridBoundaryBecomesACircle) {
  ScopedSeededIds ids(31);
  const Mesh grid = flat_grid(2, 2);
  for (const bool regular : {false, true}) {
    SCOPED_TRACE(regular);
    const auto result = circlify_selection(grid, Mode::face, {}, {}, all_faces(grid), 1.0f, false, regular);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->moved_vertex_ids.size(), 8u);
    const auto p = positions_of(result->mesh);
    const auto boundary = vertex_ids_at(grid, kBoundary);
    const float r = std::hypot(p.at(boundary[0]).x - 1, p.at(boundary[0]).y - 1);
    std::vector<float> angles;
    for (std::size_t i = 0; i < boundary.size(); ++i) {
      const Vector3 q = p.at(boundary[i]);
      EXPECT_NEAR(std::hypot(q.x - 1, q.y - 1), r, 1e-4f);
      EXPECT_FLOAT_EQ(q.z, 0.0f);
      angles.push_back(std::atan2(q.y - 1, q.x - 1));
      // Corners come in, midpoints go out, and without regular spacing each
      // keeps its own angle about the centre.
      const Vector3 before = grid.vertices[static_cast<std::size_t>(kBoundary[i])].position;
      const float before_radius = std::hypot(before.x - 1, before.y - 1);
      EXPECT_EQ(before_radius > r, i % 2 == 0);
      if (!regular) {
        EXPECT_NEAR(std::remainder(angles.back() - std::atan2(before.y - 1, before.x - 1), 6.2831855f), 0.0f, 1e-5f);
      }
    }
    if (regular) {
      for (std::size_t i = 0; i < angles.size(); ++i) {
        const float gap = std::remainder(angles[(i + 1) % angles.size()] - angles[i], 6.2831855f);
        EXPECT_NEAR(std::fabs(gap), 0.78539816f, 1e-4f);
      }
    }
    EXPECT_EQ(p.at(grid.vertices[4].id), grid.vertices[4].position);  // the inner vertex stays
  }
}

TEST(Circlify, StrengthBlendsAndZeroRefuses) {
  ScopedSeededIds ids(32);
  const Mesh grid = flat_grid(2, 2);
  const auto full = circlify_selection(grid, Mode::face, {}, {}, all_faces(grid), 1.0f, false, false);
  const auto half = circlify_selection(grid, Mode::face, {}, {}, all_faces(grid), 0.5f, false, false);
  ASSERT_TRUE(full && half);
  for (const int i : kBoundary) {
    const auto k = static_cast<std::size_t>(i);
    const Vector3 mid = (grid.vertices[k].position + full->mesh.vertices[k].position) * 0.5f;
    EXPECT_NEAR(half->mesh.vertices[k].position.x, mid.x, 1e-6f);
    EXPECT_NEAR(half->mesh.vertices[k].position.y, mid.y, 1e-6f);
  }
  EXPECT_FALSE(circlify_selection(grid, Mode::face, {}, {}, all_faces(grid), 0.0f, false, false));
  EXPECT_FALSE(circlify_selection(grid, Mode::object, {}, {}, all_faces(grid), 1.0f, false, false));
}

TEST(Circlify, SquareCornersAlreadyOnTheirCircle) {
  ScopedSeededIds ids(33);
  const Mesh square = mesh_from_polygons({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
  for (const bool regular : {false, true}) {
    EXPECT_FALSE(circlify_selection(square, Mode::face, {}, {}, all_faces(square), 1.0f, false, regular));
  }
}

TEST(Circlify, SelectionsThatAreNotLoopsGiveNothing) {
  ScopedSeededIds ids(34);
  const Mesh grid = flat_grid(2, 2);
  const auto ring = vertex_ids_at(grid, kBoundary);
  IdSet vertices(ring.begin(), ring.end());
  ASSERT_TRUE(circlify_selection(grid, Mode::vertex, vertices, {}, {}, 1.0f, false, false));
  // Vertex 4 (the centre) is joined to ring vertices, so edges to it are
  // chosen too and the group branches; a far vertex is joined to nothing.
  IdSet with_centre = vertices;
  with_centre.insert(grid.vertices[4].id);
  EXPECT_FALSE(circlify_selection(grid, Mode::vertex, with_centre, {}, {}, 1.0f, false, false));
  Mesh loose = grid;
  loose.vertices.push_back({new_uuid(), {5, 5, 0}});
  IdSet with_loose = vertices;
  with_loose.insert(loose.vertices.back().id);
  EXPECT_FALSE(circlify_selection(loose, Mode::vertex, with_loose, {}, {}, 1.0f, false, false));
  // An open chain (one edge of the ring left out).
  std::vector<Uuid> chain(ring.begin(), ring.end());
  const IdSet open = edges_along(grid, chain, false);
  EXPECT_FALSE(circlify_selection(grid, Mode::edge, {}, open, {}, 1.0f, false, false));
  EXPECT_TRUE(circlify_selection(grid, Mode::edge, {}, edges_along(grid, chain, true), {}, 1.0f, false, false));
}

TEST(Circlify, RingOfFacesGivesTwoLoops) {
  ScopedSeededIds ids(35);
  const Mesh grid = flat_grid(3, 3);
  IdSet ring = all_faces(grid);
  ring.erase(grid.faces[4].id);  // the middle face
  const auto result = circlify_selection(grid, Mode::face, {}, {}, ring, 1.0f, false, false);
  ASSERT_TRUE(result);
  // The outer 12 vertices move onto their circle; the inner square's corners
  // already lie on theirs.
  EXPECT_EQ(result->moved_vertex_ids.size(), 12u);
  const auto p = positions_of(result->mesh);
  for (const int i : {5, 6, 9, 10}) {
    const Vertex& v = grid.vertices[static_cast<std::size_t>(i)];
    EXPECT_FALSE(result->moved_vertex_ids.contains(v.id));
    EXPECT_NEAR(p.at(v.id).x, v.position.x, 1e-5f);
    EXPECT_NEAR(p.at(v.id).y, v.position.y, 1e-5f);
  }
}

TEST(Circlify, PreserveSurfaceKeepsHeightWhereNoSurfaceLies) {
  ScopedSeededIds ids(36);
  // A saddle-shaped ring (its plane is z = 0.25, the corners 0.25 above or
  // below it) with vertical walls hanging from it: no line along the
  // normal meets a wall, so with preserve surface every vertex keeps its
  // height; without it the ring is flattened onto its plane.
  std::vector<Vector3> points{{-1, -1, 0.5f}, {0, -1.2f, 0.25f}, {1, -1, 0}, {1.2f, 0, 0.25f},
                              {1, 1, 0.5f},   {0, 1.2f, 0.25f},  {-1, 1, 0}, {-1.2f, 0, 0.25f}};
  for (int i = 0; i < 8; ++i) points.push_back(points[static_cast<std::size_t>(i)] - Vector3{0, 0, 1});
  std::vector<std::vector<int>> walls;
  for (int i = 0; i < 8; ++i) walls.push_back({(i + 1) % 8, i, i + 8, (i + 1) % 8 + 8});
  const Mesh mesh = mesh_from_polygons(points, walls);
  std::vector<Uuid> ring;
  for (int i = 0; i < 8; ++i) ring.push_back(mesh.vertices[static_cast<std::size_t>(i)].id);
  const IdSet edges = edges_along(mesh, ring, true);
  const auto kept = circlify_selection(mesh, Mode::edge, {}, edges, {}, 1.0f, true, false);
  const auto flat = circlify_selection(mesh, Mode::edge, {}, edges, {}, 1.0f, false, false);
  ASSERT_TRUE(kept && flat);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(kept->mesh.vertices[i].position.z, points[i].z, 1e-5f);
    EXPECT_NEAR(flat->mesh.vertices[i].position.z, 0.25f, 1e-5f);
  }
}

// The grid that answers preserve-surface queries must agree exactly with a
// scan of every triangle: nearest |t|, earlier triangle on ties.
TEST(Circlify, SurfaceGridMatchesFullScan) {
  ScopedSeededIds ids(37);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  std::vector<SurfaceTriangle> triangles;
  // A bumpy sheet of small triangles over [-1, 1]^2, a few big and edge-on
  // ones, and exact duplicates (ties).
  const int n = 40;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const auto at = [&](int a, int b) {
        const float x = -1.0f + 2.0f * static_cast<float>(a) / n, y = -1.0f + 2.0f * static_cast<float>(b) / n;
        return Vector3{x, y, 0.1f * std::sin(5 * x) * std::cos(3 * y)};
      };
      triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  triangles.push_back({Vector3{-3, -3, 1}, Vector3{3, -3, 1}, Vector3{0, 3, 1}});
  triangles.push_back({Vector3{0, -1, -1}, Vector3{0, 1, -1}, Vector3{0.0001f, 0, 1}});
  triangles.push_back(triangles[10]);
  const CirclePlane plane{{0, 0, 0.05f}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  std::vector<Vector3> points;
  std::vector<float> angles;
  for (int k = 0; k < 500; ++k) {
    points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    angles.push_back(coordinate(random) * 3.1415927f);
  }
  const Circle2 circle{{0.1f, -0.05f}, 0.9f};
  const auto planar = circlify_target_positions(points, plane, circle, angles, false, {});
  const auto projected = circlify_target_positions(points, plane, circle, angles, true, triangles);
  ASSERT_TRUE(planar && projected);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Vector3 origin = (*planar)[k];
    std::optional<RayTriangleHit> best;
    for (const SurfaceTriangle& t : triangles) {
      const auto hit = ray_triangle_hit(origin, plane.normal, t[0], t[1], t[2]);
      if (hit && (!best || total_order_less(hit->distance, best->distance))) best = hit;
    }
    const Vector3 expected = best ? best->point : origin + plane.normal * (points[k].z - plane.origin.z);
    EXPECT_EQ((*projected)[k], expected) << k;
  }
}

TEST(Circlify, TurnedOverFaceIsRewound) {
  ScopedSeededIds ids(38);
  // An 8-vertex ring and a triangle hanging off one ring vertex that is
  // pulled past the triangle's far side by the move.
  std::vector<Vector3> points{{2, 0, 0},  {1.41f, 1.41f, 0},   {0, 2, 0},  {-1.41f, 1.41f, 0},
                              {-2, 0, 0}, {-1.41f, -1.41f, 0}, {0, -2, 0}, {1.41f, -1.41f, 0}};
  points[0] = {3.0f, 0, 0};            // far out: comes in to about radius 2
  points.push_back({2.8f, -0.2f, 0});  // triangle corners just inside vertex 0
  points.push_back({2.8f, 0.2f, 0});
  const Mesh mesh = mesh_from_polygons(points, {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 8, 9}});
  const auto result = circlify_selection(mesh, Mode::face, {}, {}, {mesh.faces[0].id}, 1.0f, false, false);
  ASSERT_TRUE(result);
  const Face& triangle = result->mesh.faces[1];
  EXPECT_EQ(triangle.vertex_ids,
            (std::vector<Uuid>{mesh.faces[1].vertex_ids[2], mesh.faces[1].vertex_ids[1], mesh.faces[1].vertex_ids[0]}));
  EXPECT_TRUE(edges_match_faces(result->mesh));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
