#include <gtest/gtest.h>

#include <vector>

#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::edge_between;
using test::id_of;

IdSet ids_of(const std::vector<Edge>& edges) {
  IdSet ids;
  for (const Edge& edge : edges) ids.insert(edge.id);
  return ids;
}

TEST(EdgesFormClosedLoops, EveryVertexUsedTwice) {
  const Mesh quad = test::quad_mesh();
  const auto by_id = index_edges_by_id(quad.edges);
  EXPECT_TRUE(edges_form_closed_loops(ids_of(quad.edges), by_id));
  EXPECT_FALSE(edges_form_closed_loops({quad.edges[0].id, quad.edges[1].id, quad.edges[2].id}, by_id));
  EXPECT_FALSE(edges_form_closed_loops({quad.edges[0].id, quad.edges[1].id}, by_id));
  // Two separate loops pass; an unknown id does not.
  const Mesh other = test::quad_mesh();
  std::vector<Edge> both = quad.edges;
  both.insert(both.end(), other.edges.begin(), other.edges.end());
  EXPECT_TRUE(edges_form_closed_loops(ids_of(both), index_edges_by_id(both)));
  IdSet with_unknown = ids_of(quad.edges);
  with_unknown.insert(id_of(5));
  EXPECT_FALSE(edges_form_closed_loops(with_unknown, by_id));
}

Vector3 at(const Mesh& mesh, const Uuid& vertex) { return test::position_of(mesh, vertex); }

TEST(FindEdgeLoop, BoxEdgeGivesTheTopFace) {
  const Mesh box = build_box_mesh(2);
  const Edge* picked = nullptr;
  for (const Edge& edge : box.edges) {
    const Vector3 a = at(box, edge.vertex_ids[0]), b = at(box, edge.vertex_ids[1]);
    if (a.y == 1 && b.y == 1 && a.z == 1 && b.z == 1) picked = &edge;
  }
  ASSERT_NE(picked, nullptr);
  const IdSet loop = find_edge_loop(box, {picked->id});
  ASSERT_EQ(loop.size(), 4u);
  for (const Edge& edge : box.edges) {
    if (!loop.contains(edge.id)) continue;
    EXPECT_EQ(at(box, edge.vertex_ids[0]).y, 1.0f);
    EXPECT_EQ(at(box, edge.vertex_ids[1]).y, 1.0f);
  }
}

TEST(FindEdgeLoop, RingAroundATubeIsFoundWhole) {
  const Mesh tube = test::quad_tube_mesh(10, 3);
  const IdSet loop = find_edge_loop(tube, {edge_between(tube, 20, 21).id});
  IdSet ring;
  for (std::size_t s = 0; s < 10; ++s) ring.insert(edge_between(tube, 20 + s, 20 + (s + 1) % 10).id);
  EXPECT_EQ(loop, ring);
}

TEST(FindEdgeLoop, WalksWhereThePlaneIsNotALoop) {
  // On a flat grid every edge shares the plane z = 0 with all the others, so
  // the planar candidate is not a cycle and the walk decides: along the inner
  // line, turning onto the border.
  const Mesh grid = test::quad_grid_mesh(4, 4);
  const IdSet loop = find_edge_loop(grid, {edge_between(grid, 7, 12).id});
  EXPECT_TRUE(loop.contains(edge_between(grid, 7, 12).id));
  EXPECT_TRUE(loop.contains(edge_between(grid, 2, 7).id));
  EXPECT_TRUE(loop.contains(edge_between(grid, 17, 22).id));
  EXPECT_FALSE(loop.contains(edge_between(grid, 6, 7).id));
}

TEST(FindEdgeLoop, EdgeWithoutPositionsIsWalked) {
  const Mesh placed = test::quad_tube_mesh(6, 2);
  Mesh blind = placed;
  blind.vertices.clear();
  EXPECT_EQ(find_edge_loop(blind, {edge_between(placed, 6, 7).id}).size(), 6u);
}

TEST(FindEdgeLoop, EqualLoopsGoToTheEarlierEdge) {
  // The bottom border ring and the middle ring are both closed planar loops
  // of eight edges; the bottom ring's edge comes first in the edge list.
  const Mesh tube = test::quad_tube_mesh(8, 2);
  const Edge& bottom = edge_between(tube, 0, 1);
  const Edge& middle = edge_between(tube, 8, 9);
  ASSERT_LT(&bottom, &middle);
  const IdSet loop = find_edge_loop(tube, {middle.id, bottom.id});
  EXPECT_EQ(loop.size(), 8u);
  EXPECT_TRUE(loop.contains(bottom.id));
  EXPECT_FALSE(loop.contains(middle.id));
  EXPECT_TRUE(find_edge_loop(tube, {}).empty());
  EXPECT_TRUE(find_edge_loop(tube, {id_of(1)}).empty());
}

TEST(CollectVertexEdgeLoop, ReplacesTheSelectionWithTheLoopsVertices) {
  const Mesh tube = test::quad_tube_mesh(8, 2);
  const IdSet loop = collect_vertex_edge_loop(tube, {tube.vertices[8].id, tube.vertices[9].id});
  IdSet ring;
  for (std::size_t s = 8; s < 16; ++s) ring.insert(tube.vertices[s].id);
  EXPECT_EQ(loop, ring);
  const IdSet apart{tube.vertices[0].id, tube.vertices[10].id};
  EXPECT_EQ(collect_vertex_edge_loop(tube, apart), apart);
  EXPECT_TRUE(collect_vertex_edge_loop(tube, {}).empty());
  // One selected vertex seeds every edge at it.
  const IdSet one = collect_vertex_edge_loop(tube, {tube.vertices[8].id});
  EXPECT_TRUE(one.contains(tube.vertices[8].id));
  EXPECT_GE(one.size(), 8u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
