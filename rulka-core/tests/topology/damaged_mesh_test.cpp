// Meshes as a damaged file may hold them: faces naming missing vertices,
// edges with one or three ids, repeated ids, no edge list. Every routine must
// finish with a sound answer (the sanitizers watch the rest).
#include <gtest/gtest.h>

#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/topology/coplanar_faces.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/topology/mesh_adjacency.hpp"
#include "rulka/core/topology/mesh_copies.hpp"
#include "rulka/core/topology/regions.hpp"
#include "rulka/core/topology/triangulation.hpp"
#include "rulka/core/topology/walks.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Disjoint triangles whose corners no vertex carries, and no edges: more ids
// and sides than a well-formed mesh of that size would have.
Mesh triangle_soup(int count) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (int i = 0; i < count; ++i) {
    Face face;
    face.id = new_uuid();
    face.vertex_ids = {new_uuid(), new_uuid(), new_uuid()};
    mesh.faces.push_back(face);
  }
  return mesh;
}

TEST(DamagedMeshes, SoupWithoutVerticesOrEdges) {
  ScopedSeededIds ids(21);
  const Mesh soup = triangle_soup(300);
  EXPECT_EQ(group_faces_into_regions(soup.faces).size(), 300u);
  const MeshAdjacency a = build_mesh_adjacency(soup);
  EXPECT_EQ(a.vertex_ids.size(), 900u);
  EXPECT_EQ(a.key_first.size(), 900u);
  EXPECT_FALSE(a.has_any_position);
  EXPECT_EQ(collect_connected_faces(soup, {soup.faces[7].id}), (IdSet{soup.faces[7].id}));
  EXPECT_TRUE(find_edge_loop(soup, {soup.faces[0].id}).empty());
  EXPECT_FALSE(triangulate_faces(soup, {soup.faces[0].id}));
  EXPECT_TRUE(collect_coplanar_faces(soup, {soup.faces[0].id}, 0.001f).empty());
  std::uint32_t entry = a.face_sides.row(0)[0];
  EXPECT_EQ(walk_face_ring(a, 0, entry).size(), 1u);
  const Mesh copy = clone_mesh_with_new_ids(soup);
  for (const Face& face : copy.faces) EXPECT_TRUE(face.vertex_ids.empty());
}

TEST(DamagedMeshes, OddEdgesRepeatedIdsAndMissingVertices) {
  ScopedSeededIds ids(22);
  Mesh grid = test::quad_grid_mesh(4, 4);
  const Uuid stray = new_uuid();
  grid.edges.push_back(Edge{grid.edges[0].id, grid.edges[0].vertex_ids, 0});  // repeated id
  grid.edges.push_back(Edge{new_uuid(), {grid.vertices[0].id}, 0});           // one end
  grid.edges.push_back(Edge{new_uuid(), {grid.vertices[1].id, stray, grid.vertices[2].id}, 0});
  grid.edges.push_back(Edge{new_uuid(), {grid.vertices[3].id, grid.vertices[3].id}, 0});  // a loop
  grid.faces.push_back(grid.faces[5]);                                                    // repeated face
  grid.faces.push_back(Face{new_uuid(), {stray, grid.vertices[0].id}, std::nullopt, {}, std::nullopt});
  grid.faces.push_back(Face{new_uuid(), {}, std::nullopt, {}, std::nullopt});
  grid.vertices.erase(grid.vertices.begin() + 12);

  const MeshAdjacency a = build_mesh_adjacency(grid);
  EXPECT_EQ(a.vertex_ids.size(), 26u);  // 24 listed + the erased one + the stray
  IdSet all_edges;
  for (const Edge& edge : grid.edges) all_edges.insert(edge.id);
  for (const Edge& edge : grid.edges) (void)find_edge_loop(grid, {edge.id});
  EXPECT_FALSE(find_edge_loop(grid, all_edges).empty());
  IdSet all_vertices;
  for (const Vertex& v : grid.vertices) all_vertices.insert(v.id);
  EXPECT_FALSE(collect_vertex_edge_loop(grid, all_vertices).empty());
  // The grid, the two-corner face (its sides are no grid side), the empty face.
  EXPECT_EQ(group_faces_into_regions(grid.faces).size(), 3u);
  // The grid with the loop edge; the one-ended and three-ended edges alone.
  EXPECT_EQ(group_connected_edges(grid.edges).size(), 3u);
  IdSet all_faces;
  for (const Face& face : grid.faces) all_faces.insert(face.id);
  const auto split = triangulate_faces(grid, all_faces);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->triangle_ids.size(), 2u * 12u);  // the faces at the erased vertex stay whole
  for (std::uint32_t f = 0; f < grid.faces.size(); ++f) {
    for (const std::uint32_t key : a.face_sides.row(f)) {
      std::uint32_t entry = key;
      (void)walk_face_ring(a, f, entry);
    }
  }
  for (std::uint32_t e = 0; e < grid.edges.size(); ++e) {
    if (a.edge_key[e] == MeshAdjacency::kNone) continue;
    EdgeWalk walk{a.edge_key[e], a.edge_first[e], a.edge_second[e]};
    (void)walk_edge_loop(a, walk);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
