/*
 * Checks the walks that turn one edge or face selection into another, on meshes small enough to
 * work out the answer by hand: a cube, flat grids, a torus and a few hand-made faces. Edges are
 * named by vertex index through the fixtures and the results compared as id sets or counts. Grids
 * have open rims while the cube and the torus have none, which decides what the boundary, ring and
 * open-edge checks expect. Later tests cover hard edges, faces covered by a selection, and the
 * lookup helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modeling/loops/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/selection_growth.hpp"
#include "rulka/core/topology/covered_faces.hpp"
#include "rulka/core/topology/edge_rings.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"
#include "rulka/core/topology/hard_edges.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

IdSet all_edge_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Edge& edge : mesh.edges) ids.insert(edge.id);
  return ids;
}

TEST(SelectionGrowth, GrowShrinkAndBoundary) {
  ScopedSeededIds ids(31);
  const Mesh box = test::cube_mesh();
  const IdSet one = test::ids_of_edges(box, {{0, 1}});
  // Three edges meet at a cube corner, so each end of the edge adds two: 1 + 2 + 2 = 5.
  EXPECT_EQ(grow_component_selection(box, one).size(), 5u);
  EXPECT_EQ(grow_component_selection(box, all_edge_ids(box)), all_edge_ids(box));
  EXPECT_TRUE(grow_component_selection(box, {}).empty());

  const Mesh grid = test::grid_mesh(3, 1);  // bottom row: vertices 0..3
  const IdSet chain = test::ids_of_edges(grid, {{0, 1}, {1, 2}, {2, 3}});
  // The outer edges go because vertices 0 and 3 touch no other selected edge. In the closed loop
  // below both ends of every edge do, so nothing goes.
  EXPECT_EQ(shrink_component_selection(grid, chain), test::ids_of_edges(grid, {{1, 2}}));
  const IdSet loop = test::ids_of_edges(box, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  EXPECT_EQ(shrink_component_selection(box, loop), loop);
  EXPECT_TRUE(shrink_component_selection(box, one).empty());

  // Grid 2 x 1: vertices 0..2 bottom, 3..5 top.
  const Mesh pair = test::grid_mesh(2, 1);
  // The shared edge 1-4 bounds the one selected face here; in the next check it lies between two
  // selected faces and drops out.
  EXPECT_EQ(find_boundary_edges(pair, {pair.faces[0].id}), test::ids_of_edges(pair, {{0, 1}, {1, 4}, {4, 3}, {3, 0}}));
  EXPECT_EQ(find_boundary_edges(pair, {pair.faces[0].id, pair.faces[1].id}),
            test::ids_of_edges(pair, {{0, 1}, {1, 2}, {2, 5}, {5, 4}, {4, 3}, {3, 0}}));
  IdSet faces_of_box;
  for (const Face& face : box.faces) faces_of_box.insert(face.id);
  EXPECT_TRUE(find_boundary_edges(box, faces_of_box).empty());
  EXPECT_TRUE(find_boundary_edges(box, {new_uuid()}).empty());
}

TEST(EdgeRings, SpreadAcrossQuadsOnly) {
  ScopedSeededIds ids(32);
  // Strip of three quads: rungs are the vertical edges i -- i + 4.
  const Mesh strip = test::grid_mesh(3, 1);
  const IdSet rungs = test::ids_of_edges(strip, {{0, 4}, {1, 5}, {2, 6}, {3, 7}});
  // Starts in the middle, so the walk has to go both ways, crossing a quad to its opposite side
  // each time.
  EXPECT_EQ(find_edge_ring(strip, test::ids_of_edges(strip, {{1, 5}})), rungs);
  EXPECT_TRUE(find_edge_ring(strip, {}).empty());
  EXPECT_TRUE(find_edge_ring(strip, {new_uuid()}).empty());

  // A triangle at the end stops the ring at the side it shares.
  Mesh capped = strip;
  capped.vertices.push_back({new_uuid(), {4, 0.5f, 0}});
  // A triangle has no opposite side, so rung 3-7 is still part of the ring but nothing beyond it.
  capped.faces.push_back(new_face({capped.vertices[3].id, capped.vertices[8].id, capped.vertices[7].id}));
  sync_mesh_edges(capped);
  EXPECT_EQ(find_edge_ring(capped, test::ids_of_edges(capped, {{0, 4}})), rungs);

  // Closed torus: a full ring of `rows` edges, and the walk ends.
  const Mesh torus = test::torus_mesh(12, 8);
  // Edge 0-1 lies within a row, so the ring steps from row to row and comes back after 12.
  EXPECT_EQ(find_edge_ring(torus, test::ids_of_edges(torus, {{0, 1}})).size(), 12u);
}

TEST(FaceLoops, WalkRingsFromAdjacentPairs) {
  ScopedSeededIds ids(33);
  const Mesh torus = test::torus_mesh(12, 8);
  // Faces (r, c) = faces[r * 8 + c]; (0, 0) and (1, 0) share a side.
  const IdSet pair{torus.faces[0].id, torus.faces[8].id};
  // The pair sets the direction: (0, 0) and (1, 0) differ in row, so the loop runs through column
  // 0, every eighth face.
  const IdSet ring = find_face_loop(torus, pair);
  EXPECT_EQ(ring.size(), 12u);
  for (int r = 0; r < 12; ++r) EXPECT_TRUE(ring.contains(torus.faces[static_cast<std::size_t>(r * 8)].id));
  const IdSet single{torus.faces[0].id};
  EXPECT_EQ(find_face_loop(torus, single), single);
  const IdSet apart{torus.faces[0].id, torus.faces[3 * 8 + 4].id};
  EXPECT_EQ(find_face_loop(torus, apart), apart);
}

TEST(EdgeClassifiers, HardAndOpenEdges) {
  ScopedSeededIds ids(34);
  const Mesh box = test::cube_mesh();
  EXPECT_EQ(find_hard_edges(box, 30.0f), all_edge_ids(box));
  EXPECT_TRUE(find_open_edges(box).empty());

  const Mesh grid = test::grid_mesh(2, 2);
  EXPECT_TRUE(find_hard_edges(grid, 30.0f).empty());
  // Of the 12 edges the 4 inner ones have two faces, which leaves 8 on the rim.
  EXPECT_EQ(find_open_edges(grid).size(), 8u);

  // Two triangles folded along x = 0 by an angle.
  for (const auto& [degrees, hard] : {std::pair{31.0f, true}, {29.0f, false}}) {
    const float a = degrees * 0.017453292f;
    // The second normal is (sin a, 0, cos a) against (0, 0, 1), so the faces differ by exactly a;
    // 31 and 29 lie on either side of the limit.
    const Mesh fold = test::mesh_from_polygons({{0, 0, 0}, {0, 1, 0}, {1, 0.5f, 0}, {-std::cos(a), 0.5f, std::sin(a)}},
                                               {{0, 2, 1}, {0, 1, 3}});
    const Uuid shared = test::edge_between(fold, fold.vertices[0].id, fold.vertices[1].id);
    EXPECT_EQ(find_hard_edges(fold, 30.0f).contains(shared), hard) << degrees;
  }
  // Coplanar faces with disagreeing windings meet "at 180 degrees".
  const Mesh flipped = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  Mesh turned = flipped;
  // Turns the second normal from +z to -z. The edge list stays valid because the same vertex pairs
  // remain. The one hard edge is the diagonal, since the others have a single face.
  std::ranges::reverse(turned.faces[1].vertex_ids);
  EXPECT_TRUE(find_hard_edges(flipped, 30.0f).empty());
  EXPECT_EQ(find_hard_edges(turned, 30.0f).size(), 1u);
}

TEST(CoveredFaces, FollowTheSelectionMode) {
  ScopedSeededIds ids(35);
  const Mesh grid = test::grid_mesh(2, 1);
  const Uuid shared = test::edge_between(grid, grid.vertices[1].id, grid.vertices[4].id);
  const std::set<EdgeKey> keys{make_edge_key(grid.vertices[1].id, grid.vertices[4].id)};
  const std::set<EdgeKey> border{make_edge_key(grid.vertices[0].id, grid.vertices[1].id)};
  SelectionState selection;
  selection.face_ids = {grid.faces[0].id};
  selection.vertex_ids = {grid.vertices[2].id};
  selection.edge_ids = {shared};
  const auto covered = [&](ComponentSelectionMode mode, const std::set<EdgeKey>& k) {
    selection.mode = mode;
    return covered_face_ids(selection, k, grid.faces);
  };
  EXPECT_TRUE(covered(ComponentSelectionMode::object, keys).empty());
  EXPECT_EQ(covered(ComponentSelectionMode::face, keys), std::vector<Uuid>{grid.faces[0].id});
  EXPECT_EQ(covered(ComponentSelectionMode::paint, keys), std::vector<Uuid>{grid.faces[0].id});
  EXPECT_EQ(covered(ComponentSelectionMode::edge, keys), (std::vector<Uuid>{grid.faces[0].id, grid.faces[1].id}));
  // The selection still holds the shared edge, but edge mode follows the keys passed in: 0-1
  // belongs to face 0 alone.
  EXPECT_EQ(covered(ComponentSelectionMode::edge, border), std::vector<Uuid>{grid.faces[0].id});
  EXPECT_EQ(covered(ComponentSelectionMode::vertex, keys), std::vector<Uuid>{grid.faces[1].id});
  EXPECT_TRUE(covered(ComponentSelectionMode::scene, keys).empty());
}

TEST(EdgeWalkHelpers, LookupsAndFilters) {
  ScopedSeededIds ids(36);
  const Uuid a = new_uuid(), b = new_uuid();
  const std::vector<Edge> edges{{new_uuid(), {a, b}, 0}, {new_uuid(), {b, a}, 0}};
  const auto index = index_edges_by_vertex_pair(edges);
  ASSERT_EQ(index.size(), 1u);
  // Both edges have the same key whatever their direction, and the later one wins.
  EXPECT_EQ(index.at(make_edge_key(a, b)), edges[1].id);

  const std::vector<Vertex> points{
      {new_uuid(), {1, 0.0005f, 0}}, {new_uuid(), {1, 0.002f, 0}}, {new_uuid(), {2.0005f, 0, 0}}};
  // 4 is the squared length of the segment. The second point is 0.002 away, beyond 0.001, and is
  // dropped; the third lies 0.0005 past the end, and its t is held at 1.
  const auto hits = vertices_on_segment(points, {0, 0, 0}, {2, 0, 0}, 4.0f, 0.001f);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].vertex_id, points[0].id);
  EXPECT_FLOAT_EQ(hits[0].t, 0.5f);
  EXPECT_EQ(hits[1].vertex_id, points[2].id);
  EXPECT_FLOAT_EQ(hits[1].t, 1.0f);

  // x is equal and z differs by 0.0004, so both give a plane, z at the midpoint 3.0002; y differs
  // by 3 and gives none.
  const auto planes = axis_planes_of_segment({1, 2, 3}, {1, 5, 3.0004f});
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0], (AxisPlane{0, 1.0f}));
  EXPECT_EQ(planes[1].axis, 2);
  EXPECT_FLOAT_EQ(planes[1].value, 3.0002f);

  const Mesh box = test::cube_mesh();
  const auto counts = count_edge_face_uses(box.faces);
  EXPECT_TRUE(faces_with_open_side(box.faces, counts).empty());
  const std::vector<Face> alone{box.faces[0]};
  EXPECT_EQ(faces_with_open_side(alone, count_edge_face_uses(alone)), IdSet{box.faces[0].id});
  EXPECT_EQ(interior_face_ids(box.faces, counts).size(), 6u);

  // A collinear face has no normal.
  const Mesh line = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  EXPECT_TRUE(face_normals_by_id(line.faces, index_vertex_positions(line.vertices)).empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
