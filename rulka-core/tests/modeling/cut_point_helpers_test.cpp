/*
 * Checks the helpers that turn cut points into mesh vertices and back into positions. They differ
 * in how they treat points that nearly coincide: one merges by grid cell, one by nearness, one
 * drops repeats within a polygon, and make_registered_vertices merges nothing. The vertex lists
 * and maps passed in grow with each call.
 */
#include "rulka/core/modeling/cut_point_helpers.hpp"

#include <gtest/gtest.h>

#include "rulka/core/mesh/vertex_lookup.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(PlanePointsToVertexIds, PointsOnOneGridCellShareAVertex) {
  const PlaneBasis frame{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}};
  PlanePointKeyMap keys;
  std::vector<Vertex> vertices;
  // The cell decides, not the distance: 0.00001 and 0.00004 share a vertex, while 0.00004 and
  // 0.00006 are closer together but fall in different cells.
  const auto ids =
      plane_points_to_vertex_ids({{0.00001f, 0}, {0.00004f, 0}, {0.00006f, 0}, {1, 2}}, frame, keys, vertices);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(vertices.size(), 3u);
  // The frame maps (1, 2) to its origin plus 1 along x and 2 along y, giving (1, 2, 5).
  EXPECT_EQ(vertices.back().position, (Vector3{1, 2, 5}));
  // A later call finds the keyed points again.
  EXPECT_EQ(plane_points_to_vertex_ids({{1, 2}}, frame, keys, vertices)[0], ids[3]);
}

TEST(CleanCutPolygons, DropsRepeatsAndSlivers) {
  const std::vector<std::vector<Vector3>> polygons{
      {{0, 0, 0}, {0.00005f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0.00005f, 0}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0.00001f, 0}},
  };
  // The first polygon loses its second point and also its last, which nearly meets the first
  // across the closing side. The second polygon is left with two points and is dropped whole.
  const auto kept = clean_cut_polygons(polygons);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
}

TEST(PointsToNearbyVertexIds, MatchesExistingAndNewVertices) {
  std::vector<Vertex> vertices;
  const std::vector<Vector3> points{{1, 1, 1}, {1, 1, 1.00001f}, {5, 5, 5}};
  const auto ids = points_to_nearby_vertex_ids(points, vertices);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[0], ids[2]);
  EXPECT_EQ(vertices.size(), 2u);
}

TEST(RegisteredVerticesAndLookups, RoundTrip) {
  std::vector<Vertex> vertices;
  IdMap<Vector3> positions;
  const std::vector<Vector3> points{{1, 0, 0}, {1, 0, 0}};
  const auto ids = make_registered_vertices(points, vertices, positions);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(positions.size(), 2u);
  const IdMap<Vector3> table = index_vertex_positions(vertices);
  const std::vector<Uuid> query{ids[0], test::id_of(4), ids[1]};
  // One unknown id makes the whole lookup come back empty instead of giving a shorter list.
  EXPECT_FALSE(collect_vertex_positions(query, table));
  EXPECT_EQ(collect_vertex_positions(std::vector<Uuid>{ids[0]}, table), (std::vector<Vector3>{{1, 0, 0}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
