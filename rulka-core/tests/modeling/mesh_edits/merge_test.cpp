/*
 * Checks merging vertices, faces and edges, where the call takes a const mesh and a set of ids and
 * returns a changed copy with the id of the surviving or new element, or nothing when the
 * selection is refused. Vertex merges are tried on a quad with a triangle beside it, and face and
 * edge merges on flat grids whose vertex and face indices follow from row and column. Most
 * expectations are about what survives: ids, creases, winding, and the vertices that the merge
 * leaves without a face.
 */
#include "rulka/core/modeling/merge.hpp"

#include <gtest/gtest.h>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A quad 0-1-2-3 with a triangle 1-4-2 on its right side.
Mesh quad_and_triangle() {
  // The two faces share the side 1-2, walked in opposite directions. Merging that side's ends
  // therefore affects both faces at once.
  return test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}},
                                  {{0, 1, 2, 3}, {1, 4, 2}});
}

TEST(MergeVertices, AnEdgeOfAQuadMakesATriangleAndRemovesTheFaceOnIt) {
  const Mesh mesh = quad_and_triangle();
  const auto& v = mesh.vertices;
  // With v[2] replaced by v[1] the quad reads 0, 1, 1, 3 and shrinks to a triangle, while the
  // triangle reads 1, 4, 1 and has too few distinct corners to remain.
  const auto result = merge_vertices(mesh, {v[1].id, v[2].id}, std::nullopt, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_id, v[1].id);
  const Mesh& out = result->mesh;
  ASSERT_EQ(out.faces.size(), 1u);
  EXPECT_EQ(out.faces[0].id, mesh.faces[0].id);
  EXPECT_EQ(out.faces[0].vertex_ids, (std::vector<Uuid>{v[0].id, v[1].id, v[3].id}));
  // Five vertices less the merged one. Vertex 4 stays although its one face is gone.
  EXPECT_EQ(out.vertices.size(), 4u);
  EXPECT_EQ(test::position_of(out, v[1].id), v[1].position);
  EXPECT_EQ(test::edge_between(out, v[1].id, v[2].id), nullptr);
  EXPECT_TRUE(test::edges_match_faces(out));
}

TEST(MergeVertices, TargetAndCentre) {
  const Mesh mesh = quad_and_triangle();
  const auto& v = mesh.vertices;
  const IdSet pair{v[1].id, v[2].id};
  // The hint chooses which id survives. Without a usable hint it is v[1], the earlier of the pair
  // in the vertex list.
  const auto hinted = merge_vertices(mesh, pair, v[2].id, false);
  ASSERT_TRUE(hinted);
  EXPECT_EQ(hinted->element_id, v[2].id);
  // A hint outside the selection is ignored.
  const auto unhinted = merge_vertices(mesh, pair, v[0].id, false);
  ASSERT_TRUE(unhinted);
  EXPECT_EQ(unhinted->element_id, v[1].id);
  // The hint and the centre option combine: v[2] keeps its id but moves to the mean of (1, 0, 0)
  // and (1, 1, 0).
  const auto centred = merge_vertices(mesh, pair, v[2].id, true);
  ASSERT_TRUE(centred);
  EXPECT_EQ(test::position_of(centred->mesh, v[2].id), (Vector3{1, 0.5f, 0}));
}

TEST(MergeVertices, SelectionMustBeTwoVerticesOfThisMesh) {
  const Mesh mesh = quad_and_triangle();
  EXPECT_FALSE(merge_vertices(mesh, {mesh.vertices[0].id}, std::nullopt, false));
  // An unknown id does not count towards the two vertices needed.
  EXPECT_FALSE(merge_vertices(mesh, {mesh.vertices[0].id, new_uuid()}, std::nullopt, false));
}

TEST(MergeVertices, FacesAwayFromTheSelectionAreLeftAlone) {
  // A face without a normal (collinear) far away, and a face with
  // incomplete UVs: neither touches the merged vertices.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0},
                                        {1, 0, 0},
                                        {1, 1, 0},
                                        {0, 1, 0},
                                        {10, 0, 0},
                                        {11, 0, 0},
                                        {12, 0, 0},
                                        {10, 5, 0},
                                        {11, 5, 0},
                                        {10, 6, 0}},
                                       {{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  mesh.faces[2].uvs.clear();
  // Merging 0 and 1 rebuilds just the quad. The whole-face comparisons below would fail if the
  // merge also rebuilt the collinear face or filled in the missing UVs.
  const auto result = merge_vertices(mesh, {mesh.vertices[0].id, mesh.vertices[1].id}, std::nullopt, true);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 3u);
  EXPECT_EQ(result->mesh.faces[1], mesh.faces[1]);
  EXPECT_EQ(result->mesh.faces[2], mesh.faces[2]);
}

TEST(MergeVertices, SurvivingSidesKeepTheirCreases) {
  Mesh mesh = quad_and_triangle();
  const auto& v = mesh.vertices;
  for (Edge& edge : mesh.edges) edge.crease = 0.6f;
  // Copied so that its id and crease can be compared with the edge found under the new end.
  const Edge before = *test::edge_between(mesh, v[2].id, v[3].id);
  const auto result = merge_vertices(mesh, {v[1].id, v[2].id}, std::nullopt, false);
  ASSERT_TRUE(result);
  // The side 2-3 became 1-3 and is still the same creased edge.
  const Edge* after = test::edge_between(result->mesh, v[1].id, v[3].id);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->id, before.id);
  EXPECT_EQ(after->crease, 0.6f);
  // The remaining triangle's sides come from 0-1, 2-3 and 3-0, so none of them is a new edge that
  // would start with another crease.
  for (const Edge& edge : result->mesh.edges) EXPECT_EQ(edge.crease, 0.6f);
}

TEST(MergeFaces, TwoQuadsBecomeAHexagonOrWithTidyAQuad) {
  Mesh grid = test::grid_sheet(2, 1);
  // The second face has no such material, so the merged face must have taken its material from
  // faces[0].
  grid.faces[0].material_id = test::id_of(4);
  const IdSet both = test::all_face_ids(grid);
  const auto plain = merge_faces(grid, both, false);
  ASSERT_TRUE(plain);
  const Face* merged = test::face_with_id(plain->mesh, plain->element_id);
  ASSERT_NE(merged, nullptr);
  // The merged face goes to the end of the list. Comparing addresses is valid because the lookup
  // returns a pointer into this same mesh.
  EXPECT_EQ(&plain->mesh.faces.back(), merged);
  // The outline passes through all six vertices. Vertices 1 and 4 sit in the middle of straight
  // sides, and tidy removes those two, which leaves a quad.
  EXPECT_EQ(merged->vertex_ids.size(), 6u);
  EXPECT_EQ(merged->material_id, test::id_of(4));
  // The sources' UVs are not carried over; the merged face gets the default layout for its corner
  // count.
  EXPECT_EQ(merged->uvs, polygon_uv_layout(6));
  EXPECT_FALSE(merged->paint_grid);
  EXPECT_EQ(plain->mesh.vertices.size(), 6u);
  EXPECT_GT(polygon_unit_normal(test::face_positions(plain->mesh, *merged))->z, 0.0f);

  const auto tidy = merge_faces(grid, both, true);
  ASSERT_TRUE(tidy);
  ASSERT_EQ(tidy->mesh.faces.size(), 1u);
  EXPECT_EQ(tidy->mesh.faces[0].vertex_ids.size(), 4u);
  EXPECT_EQ(tidy->mesh.vertices.size(), 4u);
  // Tidy takes the straight-side vertex out of the mesh as well as out of the face.
  EXPECT_EQ(test::vertex_at(tidy->mesh, {1, 0, 0}), nullptr);
  EXPECT_TRUE(test::edges_match_faces(tidy->mesh));
}

TEST(MergeFaces, InteriorVertexStaysWithoutTidy) {
  const Mesh grid = test::grid_sheet(2, 2);
  const auto result = merge_faces(grid, test::all_face_ids(grid), false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 1u);
  EXPECT_EQ(result->mesh.faces[0].vertex_ids.size(), 8u);
  EXPECT_EQ(result->mesh.vertices.size(), 9u);
  // Eight of the nine vertices are on the outline. The middle one is used by no face any more but
  // is kept.
  EXPECT_EQ(test::orphan_vertex_count(result->mesh), 1u);
}

TEST(MergeFaces, FacesTurnedDownStayDown) {
  Mesh grid = test::grid_sheet(2, 1);
  // The grid is wound towards +z, so reversing the corners makes its faces look towards -z, and
  // the merged face has to follow them.
  for (Face& face : grid.faces) std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
  const auto result = merge_faces(grid, test::all_face_ids(grid), true);
  ASSERT_TRUE(result);
  EXPECT_LT(polygon_unit_normal(test::face_positions(result->mesh, result->mesh.faces[0]))->z, 0.0f);
}

TEST(MergeFaces, PatchesThatAreNotOneDiscAreRefused) {
  const Mesh grid = test::grid_sheet(3, 3);
  IdSet ring = test::all_face_ids(grid);
  // faces[4] is the middle cell of the 3 x 3 grid. Without it the patch has an inner and an outer
  // outline, which one corner ring cannot describe.
  ring.erase(grid.faces[4].id);
  EXPECT_FALSE(merge_faces(grid, ring, false)) << "ring around a hole";
  EXPECT_FALSE(merge_faces(grid, test::face_ids(grid, {0, 4}), false)) << "touching at a corner";
  EXPECT_FALSE(merge_faces(grid, test::face_ids(grid, {0, 2}), false)) << "two separate faces";
  EXPECT_FALSE(merge_faces(grid, test::face_ids(grid, {0}), false)) << "one face";
  // Faces 0 and 1 are neighbours in one row, so the refusal comes from the unknown id.
  IdSet with_stranger = test::face_ids(grid, {0, 1});
  with_stranger.insert(new_uuid());
  EXPECT_FALSE(merge_faces(grid, with_stranger, false)) << "a face of another mesh";
  Mesh flat = grid;
  // Face 0 uses vertices 0, 1, 5 and 4. Moving the last three to one point leaves it with no area
  // and so no normal to orient the result by.
  flat.vertices[1].position = {0.5f, 0, 0};
  flat.vertices[5].position = {0.5f, 0, 0};
  flat.vertices[4].position = {0.5f, 0, 0};
  EXPECT_FALSE(merge_faces(flat, test::face_ids(flat, {0, 1}), false)) << "a face without a normal";
}

TEST(MergeEdges, SharedEdgeMergesItsFacesBoundaryEdgeDoesNot) {
  const Mesh grid = test::grid_sheet(2, 1);
  const auto& v = grid.vertices;
  const Edge* shared = test::edge_between(grid, v[1].id, v[4].id);
  ASSERT_NE(shared, nullptr);
  // The edge stands for the two faces on either side of it. The result has four corners, so this
  // merge also drops the straight-side vertices, as tidy does.
  const auto result = merge_edges(grid, {shared->id});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 1u);
  EXPECT_EQ(result->mesh.faces[0].vertex_ids.size(), 4u);
  const Edge* boundary = test::edge_between(grid, v[0].id, v[1].id);
  EXPECT_FALSE(merge_edges(test::grid_sheet(1, 1), {test::grid_sheet(1, 1).edges[0].id}));
  // A boundary edge of a two-face patch names only one face.
  EXPECT_FALSE(merge_edges(grid, {boundary->id}));
  EXPECT_FALSE(merge_edges(grid, {}));
  // One unknown id refuses the whole selection, even though the other edge could be merged.
  EXPECT_FALSE(merge_edges(grid, {shared->id, new_uuid()}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
