/*
 * Checks that collect_connected_vertices returns the start vertices together with everything that
 * can be reached from them along the mesh's edges. The tests use a mesh made of two unconnected
 * boxes, then a box with a loose vertex to which edges are added step by step.
 */
#include "rulka/core/evaluation/connected_vertices.hpp"

#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

IdSet vertex_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Vertex& v : mesh.vertices) ids.insert(v.id);
  return ids;
}

// Two separate boxes in one mesh.
Mesh two_boxes() {
  // The first box's vertices stay in front, so indices 0 to 7 belong to it and 8 to 15 to the
  // second. No edge joins the two.
  Mesh a = build_box_mesh(2);
  const Mesh b = build_box_mesh(1);
  a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
  a.edges.insert(a.edges.end(), b.edges.begin(), b.edges.end());
  a.faces.insert(a.faces.end(), b.faces.begin(), b.faces.end());
  return a;
}

TEST(ConnectedVertices, WalksTheEdgesOfThePieceOfEachStartVertex) {
  const Mesh mesh = two_boxes();
  IdSet expected_first;
  for (std::size_t i = 0; i < 8; ++i) expected_first.insert(mesh.vertices[i].id);
  EXPECT_EQ(collect_connected_vertices(mesh, IdSet{mesh.vertices[3].id}), expected_first);
  // Start vertices on both pieces select both, whatever order the set has.
  EXPECT_EQ(collect_connected_vertices(mesh, IdSet{mesh.vertices[3].id, mesh.vertices[12].id}), vertex_ids(mesh));
}

TEST(ConnectedVertices, EmptyStartsLooseVerticesAndMalformedEdges) {
  Mesh mesh = build_box_mesh(2);
  EXPECT_TRUE(collect_connected_vertices(mesh, {}).empty());
  const Uuid loose = new_uuid();
  mesh.vertices.push_back({loose, {5, 5, 5}});
  // A start vertex belongs to the result even when no edge touches it.
  EXPECT_EQ(collect_connected_vertices(mesh, IdSet{loose}), IdSet{loose});
  // Edges with one or three ids join nothing.
  mesh.edges.push_back(Edge{new_uuid(), {loose, mesh.vertices[0].id, mesh.vertices[1].id}, 0});
  mesh.edges.push_back(Edge{new_uuid(), {loose}, 0});
  EXPECT_EQ(collect_connected_vertices(mesh, IdSet{loose}), IdSet{loose});
  // The first edge with exactly two ids at the loose vertex joins it to the box, so the walk now
  // reaches all nine vertices.
  mesh.edges.push_back(Edge{new_uuid(), {loose, mesh.vertices[0].id}, 0});
  EXPECT_EQ(collect_connected_vertices(mesh, IdSet{loose}), vertex_ids(mesh));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
