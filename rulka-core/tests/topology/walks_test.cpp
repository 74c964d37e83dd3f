#include <gtest/gtest.h>

#include <vector>

#include "rulka/core/topology/mesh_adjacency.hpp"
#include "rulka/core/topology/walks.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::edge_between;

std::uint32_t edge_index(const Mesh& mesh, const Edge& edge) {
  return static_cast<std::uint32_t>(&edge - mesh.edges.data());
}

// A walk along `edge` from its end at vertex `from` (vertex list position).
EdgeWalk walk_along(const MeshAdjacency& a, const Mesh& mesh, const Edge& edge, std::size_t from) {
  const std::uint32_t e = edge_index(mesh, edge);
  const bool forward = mesh.vertices[from].id == edge.vertex_ids[0];
  return {a.edge_key[e], forward ? a.edge_first[e] : a.edge_second[e], forward ? a.edge_second[e] : a.edge_first[e]};
}

TEST(WalkEdgeLoop, GoesRoundATubeAndStopsAtTheStart) {
  const Mesh tube = test::quad_tube_mesh(8, 2);
  const MeshAdjacency a = build_mesh_adjacency(tube);
  // The middle ring (r = 1): vertices 8 .. 15.
  EdgeWalk walk = walk_along(a, tube, edge_between(tube, 8, 9), 8);
  const IdSet walked = walk_edge_loop(a, walk);
  IdSet expected;
  for (std::size_t s = 1; s < 8; ++s) expected.insert(edge_between(tube, 8 + s, 8 + (s + 1) % 8).id);
  EXPECT_EQ(walked, expected);
}

TEST(WalkEdgeLoop, TurnsOntoTheBorderOfAGrid) {
  // 3 x 3 quads; vertex (i, j) is 4 j + i. Walk up the inner line x = 1 from
  // the bottom: at the top border it turns onto the border and follows it
  // round until it meets its own line again.
  const Mesh grid = test::quad_grid_mesh(3, 3);
  const MeshAdjacency a = build_mesh_adjacency(grid);
  EdgeWalk walk = walk_along(a, grid, edge_between(grid, 1, 5), 1);
  const IdSet walked = walk_edge_loop(a, walk);
  EXPECT_TRUE(walked.contains(edge_between(grid, 5, 9).id));
  EXPECT_TRUE(walked.contains(edge_between(grid, 9, 13).id));
  EXPECT_TRUE(walked.contains(edge_between(grid, 12, 8).id));  // along the border
  EXPECT_FALSE(walked.contains(edge_between(grid, 1, 5).id));
  EXPECT_FALSE(walked.contains(edge_between(grid, 5, 6).id));  // never across the inside
}

TEST(WalkEdgeLoop, TakesTheStraightestAtAFiveValentVertex) {
  // A fan of five quads around the centre vertex 0: coming in along the
  // spoke from the west, the side edges are excluded and the straightest of
  // the two spokes left is the one pointing east-north-east.
  const std::vector<Vector3> p{{0, 0, 0},       {-1, 0, 0},       {-1, -1, 0},      {0.3f, -1, 0},
                               {1, -0.8f, 0},   {1, 0.2f, 0},     {0.9f, 1, 0},     {-1, 1, 0},
                               {0.3f, 1.3f, 0}, {-1.2f, 1.2f, 0}, {-1.3f, -1.3f, 0}};
  // Spokes from 0 to 1 (west), 3 (south), 5 (east), 6 (north-east), 7 (north-west).
  const std::vector<std::vector<int>> faces{{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 8, 6}, {0, 6, 9, 7}, {0, 7, 10, 1}};
  const Mesh fan = test::mesh_from_polygons(p, faces);
  const MeshAdjacency a = build_mesh_adjacency(fan);
  EdgeWalk walk = walk_along(a, fan, edge_between(fan, 1, 0), 1);
  const auto walked = walk_edge_loop_edges(a, walk);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(fan.edges[walked.front()].id, edge_between(fan, 0, 5).id);
}

TEST(WalkEdgeLoop, ThreeValentInnerVertexAlsoTakesTheStraightest) {
  // Three quads around vertex 0; coming from 1, both other spokes share a
  // face with the incoming one, so the walk picks the straighter.
  const std::vector<Vector3> p{{0, 0, 0}, {-1, 0, 0},      {-1, -1, 0}, {0.9f, -0.5f, 0},
                               {1, 1, 0}, {0.5f, 1.1f, 0}, {-1, 1, 0}};
  const std::vector<std::vector<int>> faces{{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 1}};
  const Mesh mesh = test::mesh_from_polygons(p, faces);
  const MeshAdjacency a = build_mesh_adjacency(mesh);
  EdgeWalk walk = walk_along(a, mesh, edge_between(mesh, 1, 0), 1);
  const auto walked = walk_edge_loop_edges(a, walk);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(mesh.edges[walked.front()].id, edge_between(mesh, 0, 3).id);
}

TEST(WalkEdgeLoop, StopsAtADeadEnd) {
  const Mesh quad = test::quad_mesh();
  const MeshAdjacency a = build_mesh_adjacency(quad);
  EdgeWalk walk = walk_along(a, quad, edge_between(quad, 0, 1), 0);
  // Round the quad's border and back to the start edge.
  EXPECT_EQ(walk_edge_loop(a, walk).size(), 3u);
  EdgeWalk nowhere{MeshAdjacency::kNone, 0, 0};
  EXPECT_TRUE(walk_edge_loop(a, nowhere).empty());
}

TEST(WalkFaceRing, GoesRoundATubeAndStopsAtATriangle) {
  const Mesh tube = test::quad_tube_mesh(6, 1);
  const MeshAdjacency a = build_mesh_adjacency(tube);
  std::uint32_t entry = a.face_sides.row(0)[3];  // the side shared with face 5
  EXPECT_EQ(walk_face_ring(a, 0, entry).size(), 6u);

  // A strip of two quads ending in a triangle.
  const Mesh strip =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0.5f, 0}},
                               {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 6, 5}});
  const MeshAdjacency s = build_mesh_adjacency(strip);
  std::uint32_t left = s.face_sides.row(0)[3];  // (3, 0), the open end
  const IdSet ring = walk_face_ring(s, 0, left);
  EXPECT_EQ(ring, (IdSet{strip.faces[0].id, strip.faces[1].id, strip.faces[2].id}));
  std::uint32_t not_a_side = s.face_sides.row(2)[0];
  EXPECT_EQ(walk_face_ring(s, 0, not_a_side), (IdSet{strip.faces[0].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
