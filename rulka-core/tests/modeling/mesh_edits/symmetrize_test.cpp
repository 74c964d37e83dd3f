#include "rulka/core/modeling/symmetrize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr float kTolerance = 1e-4f;

// The box [-0.5, 1] x [0, 1] x [0, 1]: its face on x = -0.5 lies wholly on
// the removed side of x = 0, four faces cross the plane.
Mesh off_centre_box() { return test::box_between({-0.5f, 0, 0}, {1, 1, 1}); }

TEST(Symmetrize, NothingWhenEverythingIsOnTheRemovedSide) {
  const Mesh box = test::box_between({-3, 0, 0}, {-1, 1, 1});
  EXPECT_FALSE(symmetrize_mesh(box, 0, true, kTolerance));
  EXPECT_FALSE(symmetrize_mesh(Mesh{}, 0, true, kTolerance));
}

TEST(Symmetrize, CutsCrossingFacesAndMirrorsTheKeptHalf) {
  const Mesh box = off_centre_box();
  const auto result = symmetrize_mesh(box, 0, true, kTolerance);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->id, box.id);
  EXPECT_TRUE(test::is_closed_outward_mesh(*result));
  EXPECT_NEAR(test::signed_volume(*result), 2.0, 1e-5);
  EXPECT_EQ(result->vertices.size(), 12u);
  EXPECT_EQ(result->faces.size(), 10u);
  // Kept faces keep their ids; the face beyond the plane is gone; images
  // are new.
  for (const int kept : {0, 1, 3, 4, 5}) {
    EXPECT_NE(test::face_with_id(*result, box.faces[static_cast<std::size_t>(kept)].id), nullptr) << kept;
  }
  EXPECT_EQ(test::face_with_id(*result, box.faces[2].id), nullptr);
  for (const Vertex& v : result->vertices) {
    EXPECT_TRUE(v.position.x == 0 || std::fabs(v.position.x) == 1) << v.position.x;
  }
  for (const Vertex& v : box.vertices) EXPECT_EQ(test::vertex_at(*result, v.position) != nullptr, v.position.x == 1);
}

TEST(Symmetrize, NegativeSideAlongZ) {
  const Mesh box = test::box_between({0, 0, -1}, {1, 1, 0.5f});
  const auto result = symmetrize_mesh(box, 2, false, kTolerance);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_closed_outward_mesh(*result));
  EXPECT_NEAR(test::signed_volume(*result), 2.0, 1e-5);
}

TEST(Symmetrize, CrossingPointsTakeInterpolatedUvs) {
  Mesh quad = test::mesh_from_polygons({{-1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
  quad.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad.faces[0].material_id = test::id_of(3);
  quad.faces[0].paint_grid = StoredGrid{1, 1, 1, {test::id_of(3)}};
  const auto result = symmetrize_mesh(quad, 0, true, kTolerance);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->faces.size(), 2u);
  const Face& kept = result->faces[0];
  EXPECT_EQ(kept.id, quad.faces[0].id);
  EXPECT_EQ(kept.material_id, quad.faces[0].material_id);
  EXPECT_EQ(kept.paint_grid, quad.faces[0].paint_grid);
  const std::vector<Vector3> corners = test::face_positions(*result, kept);
  ASSERT_EQ(corners.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    if (corners[i].x == 0) {
      EXPECT_EQ(kept.uvs[i].x, 0.25f);
    }
  }
  EXPECT_EQ(std::count_if(corners.begin(), corners.end(), [](Vector3 p) { return p.x == 0; }), 2);
}

TEST(Symmetrize, CornersInTheBandAreKeptAndSnapped) {
  // Corner 0 lies half a tolerance beyond the plane: it counts as kept. The
  // side to it from corner 3, far beyond, meets the plane just past it (t a
  // little above 1); that crossing point comes first, and the snapped corner
  // within the tolerance of it is not added again.
  const float band = -0.5f * kTolerance;
  const Mesh quad = test::mesh_from_polygons({{band, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
  const auto result = symmetrize_mesh(quad, 0, true, kTolerance);
  ASSERT_TRUE(result);
  const std::vector<Vector3> corners = test::face_positions(*result, result->faces[0]);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[0].x, 0.0f);
  EXPECT_NEAR(corners[0].y, 0.0f, kTolerance);
  EXPECT_EQ(corners[1], (Vector3{1, 0, 0}));
  EXPECT_EQ(corners[3], (Vector3{0, 1, 0}));
}

TEST(Symmetrize, SliversAreDropped) {
  // A triangle that pokes across by less than the tolerance leaves a
  // two-point sliver, and is dropped with everything else.
  const Mesh tri = test::mesh_from_polygons({{-1, 0, 0}, {-1, 1, 0}, {0.00005f, 0.5f, 0}}, {{0, 1, 2}});
  EXPECT_FALSE(symmetrize_mesh(tri, 0, true, kTolerance));
}

TEST(Symmetrize, SymmetricMeshKeepsItsShape) {
  const Mesh box = test::box_between({-1, -1, -1}, {1, 1, 1});
  const auto result = symmetrize_mesh(box, 1, true, kTolerance);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_closed_outward_mesh(*result));
  EXPECT_NEAR(test::signed_volume(*result), 8.0, 1e-5);
  for (const Vertex& v : box.vertices) EXPECT_NE(test::vertex_at(*result, v.position), nullptr);
}

TEST(Symmetrize, CreaseOfACutEdgeReturnsOnBothHalves) {
  Mesh box = off_centre_box();
  // The bottom front edge from (-0.5, 0, 0) to (1, 0, 0) crosses the plane.
  for (Edge& edge : box.edges) {
    const Vector3 a = test::position_of(box, edge.vertex_ids[0]);
    const Vector3 b = test::position_of(box, edge.vertex_ids[1]);
    if (a.y == 0 && b.y == 0 && a.z == 0 && b.z == 0) edge.crease = 0.8f;
  }
  const auto result = symmetrize_mesh(box, 0, true, kTolerance);
  ASSERT_TRUE(result);
  std::vector<float> along_bottom_front;
  std::size_t creased = 0;
  for (const Edge& edge : result->edges) {
    const Vector3 a = test::position_of(*result, edge.vertex_ids[0]);
    const Vector3 b = test::position_of(*result, edge.vertex_ids[1]);
    if (a.y == 0 && b.y == 0 && a.z == 0 && b.z == 0) along_bottom_front.push_back(edge.crease);
    creased += edge.crease > 0 ? 1 : 0;
  }
  EXPECT_EQ(along_bottom_front, (std::vector<float>{0.8f, 0.8f}));
  // Edges that only touch the creased edge at one end stay smooth.
  EXPECT_EQ(creased, 2u);
}

// The crease rule tried against every segment, as the grid must reproduce.
void restore_by_scan(Mesh& mesh, const std::vector<CreasedSegment>& segments, float tolerance) {
  const float limit = tolerance * tolerance;
  const auto near = [&](Vector3 p, const CreasedSegment& s) {
    const Vector3 ab = s.end - s.start;
    const float l = std::max(fused_length_squared(ab), 1e-6f);
    const float u = std::clamp(fused_dot(p - s.start, ab) / l, 0.0f, 1.0f);
    return fused_length_squared(p - (s.start + ab * u)) <= limit;
  };
  for (Edge& edge : mesh.edges) {
    const Vector3 p = test::position_of(mesh, edge.vertex_ids[0]);
    const Vector3 q = test::position_of(mesh, edge.vertex_ids[1]);
    for (const CreasedSegment& s : segments) {
      if (!std::isnan(s.crease) && near(p, s) && near(q, s)) edge.crease = std::max(edge.crease, s.crease);
    }
  }
}

TEST(Symmetrize, CreaseLookupMatchesAFullScan) {
  // A grid of short edges under a mix of short, long and unplaced segments,
  // many running along the edges.
  std::mt19937 rng(11);
  const Mesh grid = test::grid_sheet(24, 24);
  std::vector<CreasedSegment> segments;
  std::uniform_int_distribution<int> at(0, 24);
  std::uniform_real_distribution<float> crease(0.05f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>(at(rng));
    const float y = static_cast<float>(at(rng));
    const float length = static_cast<float>(1 + i % 9);
    const bool along_x = i % 2 == 0;
    const Vector3 a{x, y, 0};
    const Vector3 b = along_x ? Vector3{x + length, y, 0} : Vector3{x, y + length, 0};
    segments.push_back({a, b, crease(rng)});
  }
  segments.push_back({{0, 0, 0}, {24, 24, 0}, 0.3f});
  segments.push_back({{-100, 5, 0}, {100, 5, 0}, 0.2f});
  segments.push_back({{0, 0, 0}, {std::nanf(""), 0, 0}, 1.0f});
  segments.push_back({{3, 3, 0}, {4, 3, 0}, std::nanf("")});
  Mesh fast = grid;
  Mesh slow = grid;
  restore_segment_creases(fast, segments, kTolerance);
  restore_by_scan(slow, segments, kTolerance);
  EXPECT_EQ(fast.edges, slow.edges);
  std::size_t creased = 0;
  for (const Edge& edge : fast.edges) creased += edge.crease > 0 ? 1 : 0;
  EXPECT_GT(creased, 100u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
