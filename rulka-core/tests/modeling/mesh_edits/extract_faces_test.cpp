/*
 * Checks that the selected faces are copied into a mesh of their own, sharing no ids with the
 * source and leaving it untouched. Face data such as UVs, material and paint, and the creases of
 * the edges, must come across even though the ids they hang on are replaced.
 */
#include "rulka/core/modeling/extract_faces.hpp"

#include <gtest/gtest.h>

#include <set>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(ExtractFaces, NothingSelected) {
  const Mesh cube = test::cube_mesh();
  EXPECT_FALSE(extract_selected_faces(cube, {}));
  // An id that names no face counts as no selection.
  EXPECT_FALSE(extract_selected_faces(cube, {new_uuid()}));
}

TEST(ExtractFaces, OneFaceOfABoxIsAnIndependentCopy) {
  Mesh cube = test::cube_mesh();
  // The copy must have 4 vertices, so this one, which no face uses, may not follow.
  cube.vertices.push_back({new_uuid(), {7, 7, 7}});  // loose
  Face& face = cube.faces[4];
  face.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  face.material_id = test::id_of(9);
  face.paint_grid = StoredGrid{2, 2, 2, {test::id_of(9), std::nullopt, std::nullopt, test::id_of(9)}};
  const Mesh before = cube;
  const auto copy = extract_selected_faces(cube, {face.id});
  ASSERT_TRUE(copy);
  EXPECT_EQ(cube, before);
  EXPECT_EQ(copy->vertices.size(), 4u);
  EXPECT_EQ(copy->edges.size(), 4u);
  ASSERT_EQ(copy->faces.size(), 1u);
  const Face& out = copy->faces[0];
  EXPECT_EQ(out.uvs, face.uvs);
  EXPECT_EQ(out.material_id, face.material_id);
  EXPECT_EQ(out.paint_grid, face.paint_grid);
  EXPECT_EQ(test::face_positions(*copy, out), test::face_positions(cube, face));
  // Every id is new.
  std::set<Uuid> source_ids{cube.id};
  for (const Vertex& v : cube.vertices) source_ids.insert(v.id);
  for (const Edge& e : cube.edges) source_ids.insert(e.id);
  for (const Face& f : cube.faces) source_ids.insert(f.id);
  EXPECT_FALSE(source_ids.contains(copy->id));
  for (const Vertex& v : copy->vertices) EXPECT_FALSE(source_ids.contains(v.id));
  for (const Edge& e : copy->edges) EXPECT_FALSE(source_ids.contains(e.id));
  EXPECT_FALSE(source_ids.contains(out.id));
  EXPECT_TRUE(test::has_unique_ids(*copy));
}

TEST(ExtractFaces, CreasesBetweenSelectedFacesSurvive) {
  Mesh grid = test::grid_sheet(3, 1);
  for (Edge& edge : grid.edges) edge.crease = 0.4f;
  const auto copy = extract_selected_faces(grid, test::face_ids(grid, {0, 1}));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->vertices.size(), 6u);
  // Two quads in a row have 2 edges below, 2 above and 3 upright, the shared one counted once.
  EXPECT_EQ(copy->edges.size(), 7u);
  for (const Edge& edge : copy->edges) EXPECT_EQ(edge.crease, 0.4f);
  EXPECT_TRUE(test::edges_match_faces(*copy));
  // Vertex order follows the source's.
  EXPECT_EQ(copy->vertices[0].position, (Vector3{0, 0, 0}));
  // The source has 4 vertices in its first row, of which the selection uses 3. The copy's fourth
  // vertex is therefore the first of the second row.
  EXPECT_EQ(copy->vertices[3].position, (Vector3{0, 1, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
