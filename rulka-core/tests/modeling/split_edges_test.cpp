/*
 * Splits chosen edges at their midpoints and checks the counts, creases, uvs and ids of the mesh
 * that comes back. The new vertices are reported in element_ids, faces beside a split edge gain a
 * corner, and the edge list is rebuilt from the faces. That rebuild explains why an edge without a
 * face does not survive.
 */
#include "rulka/core/modeling/split_edges.hpp"

#include <gtest/gtest.h>

#include "modeling/modeling_fixtures.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::kBoxTop;

TEST(SplitEdges, OneEdgeOfABox) {
  Mesh box = test::box_mesh();
  // The crease is set before the edge is copied, so that both halves can be checked for inheriting
  // it.
  box.edges[0].crease = 0.5f;
  const Edge split = box.edges[0];
  const auto result = split_edges(box, {split.id});
  ASSERT_TRUE(result);
  const Mesh& out = result->mesh;
  // A box has 8 vertices and 12 edges. The split adds one vertex and puts two edges in place of
  // one, which gives 9 and 13.
  EXPECT_EQ(out.vertices.size(), 9u);
  EXPECT_EQ(out.edges.size(), 13u);
  EXPECT_EQ(out.faces.size(), 6u);
  ASSERT_EQ(result->element_ids.size(), 1u);
  const Uuid middle = *result->element_ids.begin();
  int pentagons = 0;
  for (std::size_t f = 0; f < 6; ++f) {
    EXPECT_EQ(out.faces[f].id, box.faces[f].id);
    pentagons += out.faces[f].vertex_ids.size() == 5 ? 1 : 0;
  }
  // Only the two faces that meet at the edge gain a corner.
  EXPECT_EQ(pentagons, 2);
  for (const Uuid& end : split.vertex_ids) {
    const Edge* half = test::edge_between(out, end, middle);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->crease, 0.5f);
  }
  EXPECT_EQ(test::edge_between(out, split.vertex_ids[0], split.vertex_ids[1]), nullptr);
  EXPECT_TRUE(test::is_sound_mesh(out));
}

TEST(SplitEdges, AllEdgesOfAQuad) {
  const Mesh box = test::box_mesh();
  const Face& top = box.faces[kBoxTop];
  IdSet around;
  for (std::size_t i = 0; i < 4; ++i)
    around.insert(test::edge_between(box, top.vertex_ids[i], top.vertex_ids[(i + 1) % 4])->id);
  const auto result = split_edges(box, around);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 4u);
  // Each of the four sides gets a midpoint, so the top has 8 corners. Each wall shares one of
  // these sides and becomes a pentagon, while the bottom stays a quad.
  EXPECT_EQ(result->mesh.faces[kBoxTop].vertex_ids.size(), 8u);
  int pentagons = 0;
  for (const Face& face : result->mesh.faces) pentagons += face.vertex_ids.size() == 5 ? 1 : 0;
  EXPECT_EQ(pentagons, 4);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
}

TEST(SplitEdges, MidpointAndItsCoordinates) {
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 2, 3}, {0, 5, 0}, {9, 9, 9}}, {{0, 1, 2}});
  mesh.faces[0].uvs = {{0, 0}, {1, 0}, {0, 1}};
  // This face uses vertices 2, 3 and 0, so it shares a corner with the split edge but not the edge
  // itself.
  Face far = new_face({mesh.vertices[2].id, mesh.vertices[3].id, mesh.vertices[0].id});
  far.uvs.clear();
  mesh.faces.push_back(far);
  const Edge* edge = test::edge_between(mesh, mesh.vertices[0].id, mesh.vertices[1].id);
  ASSERT_NE(edge, nullptr);
  const auto result = split_edges(mesh, {edge->id});
  ASSERT_TRUE(result);
  const Uuid middle = *result->element_ids.begin();
  EXPECT_EQ(test::position_of(result->mesh, middle), (Vector3{0.5f, 1, 1.5f}));
  const Face& split_face = result->mesh.faces[0];
  EXPECT_EQ(split_face.vertex_ids[1], middle);
  // The new corner sits between the ends of the split side, and its uv is their average: (0, 0)
  // and (1, 0) give (0.5, 0).
  EXPECT_EQ(split_face.uvs, (std::vector<Vector2>{{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}}));
  // A face away from the split edge comes back with the default layout.
  EXPECT_EQ(result->mesh.faces[1].uvs, polygon_uv_layout(3));
}

TEST(SplitEdges, LooseEdgeGetsAMidpointButVanishes) {
  Mesh box = test::box_mesh();
  // No face has a side between these two vertices.
  box.edges.push_back({test::id_of(50), {box.vertices[0].id, box.vertices[6].id}, 0.0f});
  const auto result = split_edges(box, {test::id_of(50)});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 1u);
  EXPECT_EQ(result->mesh.vertices.size(), 9u);
  // The midpoint stays as a ninth vertex, but neither the loose edge nor its halves are in the
  // rebuilt list, which leaves the box's own 12.
  EXPECT_EQ(result->mesh.edges.size(), 12u);
}

TEST(SplitEdges, NothingWithoutASplittableEdge) {
  Mesh box = test::box_mesh();
  EXPECT_FALSE(split_edges(box, {}));
  EXPECT_FALSE(split_edges(box, {test::id_of(1)}));
  // An edge with a single end has no midpoint, so naming it gives no result, just like an unknown
  // id.
  box.edges[0].vertex_ids = {box.vertices[0].id};
  EXPECT_FALSE(split_edges(box, {box.edges[0].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
