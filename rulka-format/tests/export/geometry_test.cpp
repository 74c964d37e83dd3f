#include "rulka/format/export/geometry.hpp"

#include <gtest/gtest.h>

#include <random>

#include "export/polygon_rows.hpp"
#include "export_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using Triangles = std::vector<ExportTriangle>;

// The unit cube around the origin, twelve triangles wound outward.
const std::vector<Vector3> kCube{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const Triangles kCubeTriangles{{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {2, 3, 7}, {2, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

std::vector<std::array<std::size_t, 3>> as_indices(const Triangles& triangles) {
  std::vector<std::array<std::size_t, 3>> out;
  for (const auto& t : triangles) out.push_back({t[0], t[1], t[2]});
  return out;
}

TEST(OrientExportTriangles, CubeWithAnyTrianglesReversedEndsClosedAndOutward) {
  std::mt19937 random(3);
  for (int round = 0; round < 64; ++round) {
    Triangles triangles = kCubeTriangles;
    for (auto& t : triangles) {
      if (random() % 2) std::swap(t[1], t[2]);
    }
    if (round == 0) {
      for (auto& t : triangles) std::swap(t[1], t[2]);  // all inward
    }
    orient_export_triangles(triangles, kCube);
    ASSERT_TRUE(testing::is_closed(as_indices(triangles))) << round;
    EXPECT_GT(testing::signed_volume(as_indices(triangles), kCube), 0) << round;
    // Reversal swaps the second and third index only.
    for (std::size_t i = 0; i < triangles.size(); ++i) EXPECT_EQ(triangles[i][0], kCubeTriangles[i][0]);
  }
}

TEST(OrientExportTriangles, SmallCases) {
  const std::vector<Vector3> points{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {3, 0, 1}};
  struct Case {
    const char* name;
    Triangles in;
    Triangles out;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      // A lone open triangle keeps its winding, whichever side of the origin
      // it faces.
      {"single facing away from the origin", {{0, 1, 2}}, {{0, 1, 2}}},
      {"single facing the origin", {{0, 2, 1}}, {{0, 2, 1}}},
      {"flat through origin", {{4, 0, 5}}, {{4, 0, 5}}},
      // Two triangles running the shared edge 1-2 the same way: the second
      // is reversed; an open sheet gives the rays nothing to cross, and the
      // two areas tie, so the first keeps its winding.
      {"same direction", {{0, 1, 2}, {1, 2, 3}}, {{0, 1, 2}, {1, 3, 2}}},
      // The larger area's winding wins an open sheet.
      {"larger area wins", {{0, 1, 2}, {1, 2, 6}}, {{0, 2, 1}, {1, 2, 6}}},
  };
  for (const Case& c : cases) {
    Triangles triangles = c.in;
    orient_export_triangles(triangles, points);
    EXPECT_EQ(triangles, c.out) << c.name;
  }
}

TEST(OrientExportTriangles, ThreeTrianglesOnOneEdgeCarryNoOrientation) {
  // Three fins on the edge 0-1: each is a piece of its own and keeps its
  // winding.
  const std::vector<Vector3> points{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, -1, 1}, {0, 0, 2}};
  const Triangles fins{{0, 1, 2}, {0, 1, 3}, {1, 0, 4}};
  Triangles triangles = fins;
  orient_export_triangles(triangles, points);
  EXPECT_EQ(triangles, fins);
}

// An axis-aligned box from `lo` to `hi`, wound outward (or inward), its
// corners appended to `points`.
void add_box(Vector3 lo, Vector3 hi, bool inward, std::vector<Vector3>& points, Triangles& triangles) {
  const std::uint64_t base = points.size();
  for (const Vector3 p : kCube) {
    points.push_back({p.x < 0 ? lo.x : hi.x, p.y < 0 ? lo.y : hi.y, p.z < 0 ? lo.z : hi.z});
  }
  for (ExportTriangle t : kCubeTriangles) {
    if (inward) std::swap(t[1], t[2]);
    triangles.push_back({base + t[0], base + t[1], base + t[2]});
  }
}

// The triangles' windings as signs of their normals' dot with a fixed
// direction per triangle: comparable across moves of the whole mesh.
std::vector<std::array<float, 3>> normals_of(const Triangles& triangles, const std::vector<Vector3>& points) {
  std::vector<std::array<float, 3>> normals;
  for (const ExportTriangle& t : triangles) {
    const Vector3 n = cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]);
    normals.push_back({n.x, n.y, n.z});
  }
  return normals;
}

TEST(OrientExportTriangles, ConsistentMeshesKeepTheirWindingWhereverTheyLie) {
  // A box with a cavity wound inward (as a solidified shell stores it), and
  // the Subtract result of a box and a cylinder whose T-junctions leave 56
  // open edges, so that edges shared by two triangles split it into many
  // pieces: both consistent as stored, neither may change, however far from
  // the origin they are moved.
  std::vector<Vector3> hollow_points;
  Triangles hollow;
  add_box({-2, -2, -2}, {2, 2, 2}, false, hollow_points, hollow);
  add_box({-1, -1, -1}, {1, 1, 1}, true, hollow_points, hollow);
  const ProjectModel cut = testing::load_test_package("subtract_t_junctions.astevarulka");
  ASSERT_EQ(cut.objects.size(), 1u);
  const Mesh& cut_mesh = cut.objects.front().mesh;
  std::vector<Vector3> cut_points;
  for (const Vertex& v : cut_mesh.vertices) cut_points.push_back(v.position);
  const Triangles cut_triangles = testing::fan_triangles(cut_mesh);
  ASSERT_FALSE(testing::is_closed(as_indices(cut_triangles))) << "the fixture has its T-junctions";

  const std::pair<const char*, std::pair<std::vector<Vector3>, Triangles>> meshes[] = {
      {"hollow box", {hollow_points, hollow}},
      {"subtract with T-junctions", {cut_points, cut_triangles}},
  };
  for (const auto& [name, mesh] : meshes) {
    for (const Vector3 offset : {Vector3{0, 0, 0}, Vector3{3, 0, 0}, Vector3{-40, 25, -7}, Vector3{0, 0, 5000}}) {
      std::vector<Vector3> moved = mesh.first;
      for (Vector3& p : moved) p += offset;
      Triangles triangles = mesh.second;
      orient_export_triangles(triangles, moved);
      EXPECT_EQ(triangles, mesh.second) << name << " moved by " << offset.x << ", " << offset.y << ", " << offset.z;
    }
  }
}

TEST(OrientExportTriangles, InconsistentPiecesFaceOutOfTheSolidTheyBound) {
  // The hollow box again, with random triangles reversed: the outer shell
  // ends outward and the cavity inward (their volumes about any point would
  // turn the cavity out), wherever the box lies; a piece whose triangles
  // all agree keeps them.
  std::mt19937 random(11);
  for (int round = 0; round < 24; ++round) {
    std::vector<Vector3> points;
    Triangles expected;
    add_box({-2, -2, -2}, {2, 2, 2}, false, points, expected);
    add_box({-1, -1, -1}, {1, 1, 1}, true, points, expected);
    const Vector3 offset{static_cast<float>(random() % 9) - 4.0f, 1.5f, static_cast<float>(round)};
    for (Vector3& p : points) p += offset;
    Triangles triangles = expected;
    for (auto& t : triangles) {
      if (random() % 3 == 0) std::swap(t[1], t[2]);
    }
    orient_export_triangles(triangles, points);
    EXPECT_EQ(normals_of(triangles, points), normals_of(expected, points)) << round;
  }
}

TEST(PlanarFaceUvs, Cases) {
  struct Case {
    const char* name;
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
  };
  const Case cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}, {}},
      {"unit square +z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"floor quad +y", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"square -z", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"coincident", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    const auto uvs = planar_face_uvs(c.points);
    ASSERT_EQ(uvs.size(), c.uvs.size()) << c.name;
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      EXPECT_NEAR(uvs[i].x, c.uvs[i].x, 1e-6) << c.name << " " << i;
      EXPECT_NEAR(uvs[i].y, c.uvs[i].y, 1e-6) << c.name << " " << i;
    }
  }
  // Collinear points: zero normal, projected with (0, 1, 0): first along z, second along x.
  const auto collinear = planar_face_uvs(std::vector<Vector3>{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
  ASSERT_EQ(collinear.size(), 3u);
  EXPECT_NEAR(collinear[2].x, 1.0f, 1e-6);
  EXPECT_NEAR(collinear[2].y, 1.0f, 1e-6);
}

TEST(PolygonContainsPoint, EvenOddRule) {
  const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(polygon_contains_point(square, {0.5f, 0.5f}));
  EXPECT_FALSE(polygon_contains_point(square, {1.5f, 0.5f}));
  // Level with the bottom edge: that edge counts no crossing.
  EXPECT_FALSE(polygon_contains_point(square, {0.5f, 0.0f}) && polygon_contains_point(square, {2.0f, 0.0f}));
  const std::vector<Vector2> flat{{0, 0}, {1, 0}, {2, 0}};
  EXPECT_FALSE(polygon_contains_point(flat, {0.5f, 0.0f}));
}

TEST(PolygonContainsPoint, RowsAgreeWithTheSinglePointTest) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  for (int round = 0; round < 200; ++round) {
    // Random (also self-crossing) polygons, some with horizontal edges.
    std::vector<Vector2> polygon(3 + random() % 20);  // beyond the inline room too
    for (Vector2& p : polygon) p = {coordinate(random), static_cast<float>(random() % 8) / 8.0f};
    for (int row = 0; row < 16; ++row) {
      const float y = static_cast<float>(row) / 16.0f;  // every other row level with corners
      detail::RowCrossings crossings(polygon, y);
      for (int column = 0; column < 32; ++column) {
        const float x = (static_cast<float>(column) + 0.5f) / 32.0f;
        ASSERT_EQ(crossings.contains(x), polygon_contains_point(polygon, {x, y}))
            << round << " " << row << " " << column;
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
