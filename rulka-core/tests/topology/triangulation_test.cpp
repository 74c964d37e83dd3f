/*
 * Checks how triangulate_faces cuts the selected faces and what the triangles inherit, and how
 * recalculate_mesh_normals turns wrongly wound faces round. Triangles are compared as corner
 * positions in the source face, which shows the chosen diagonal whatever the ids are. Both
 * functions return an empty optional when there is nothing to change, so tests assert a result
 * before reading it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/topology/normal_recalculation.hpp"
#include "rulka/core/topology/triangulation.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Corner index triples of the triangles, as positions in the source face.
std::vector<std::vector<std::size_t>> triples(const Mesh& result, const Face& source) {
  std::vector<std::vector<std::size_t>> out;
  for (const Face& face : result.faces) {
    std::vector<std::size_t> t;
    for (const Uuid& corner : face.vertex_ids) {
      // A corner that the source face lacks yields the position one past the end, such as 4 for a
      // quad, so a stray corner shows up as a wrong index.
      t.push_back(std::size_t(std::find(source.vertex_ids.begin(), source.vertex_ids.end(), corner) -
                              source.vertex_ids.begin()));
    }
    out.push_back(t);
  }
  return out;
}

using Triples = std::vector<std::vector<std::size_t>>;

TEST(TriangulateFaces, QuadsCutAlongTheShorterDiagonal) {
  // Both diagonals have the same length here, and the tie goes to the one from corner 0 to corner
  // 2.
  const Mesh square = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const auto a = triangulate_faces(square, {square.faces[0].id});
  ASSERT_TRUE(a);
  EXPECT_EQ(triples(a->mesh, square.faces[0]), (Triples{{0, 1, 2}, {0, 2, 3}}));
  // From corner 1 to 3 the squared length is 1 + 1 = 2, from 0 to 2 it is 9 + 1 = 10. The cut runs
  // from 1 to 3, and both triangles start at corner 1.
  const Mesh slanted = test::mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}});
  const auto b = triangulate_faces(slanted, {slanted.faces[0].id});
  ASSERT_TRUE(b);
  EXPECT_EQ(triples(b->mesh, slanted.faces[0]), (Triples{{1, 2, 3}, {1, 3, 0}}));
}

TEST(TriangulateFaces, LargerFacesFanInPlace) {
  const Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {1.5f, 1, 0}, {0.5f, 2, 0}, {-0.5f, 1, 0}, {5, 5, 5}, {6, 5, 5}, {6, 6, 5}},
      {{5, 6, 7}, {0, 1, 2, 3, 4}, {7, 6, 5}});
  const auto result = triangulate_faces(mesh, {mesh.faces[1].id});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 5u);
  EXPECT_EQ(result->mesh.faces.front(), mesh.faces[0]);
  EXPECT_EQ(result->mesh.faces.back(), mesh.faces[2]);
  // Cuts off the untouched first and last faces, whose corners are not in the pentagon. What
  // remains are the three triangles that took its place in the list.
  const Mesh middle{mesh.id, {}, {}, {result->mesh.faces.begin() + 1, result->mesh.faces.end() - 1}};
  EXPECT_EQ(triples(middle, mesh.faces[1]), (Triples{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
  EXPECT_EQ(result->triangle_ids.size(), 3u);
}

TEST(TriangulateFaces, NothingToSplitGivesNothing) {
  Mesh mesh =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 4}, {0, 1, 2, 3}});
  EXPECT_FALSE(triangulate_faces(mesh, {mesh.faces[0].id}));
  EXPECT_FALSE(triangulate_faces(mesh, {}));
  // Faces hold ids, so erasing the vertex leaves the quad's last corner naming nothing, and the
  // quad can no longer be split.
  mesh.vertices.erase(mesh.vertices.begin() + 3);
  EXPECT_FALSE(triangulate_faces(mesh, {mesh.faces[1].id}));
}

TEST(TriangulateFaces, KeepsUvsMaterialPaintAndOuterEdges) {
  ScopedSeededIds ids(4);
  Mesh cube = test::cube_mesh();
  // A reference into the cube, so the settings below change the mesh that is passed in and later
  // compared against.
  Face& top = cube.faces[1];
  top.uvs = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
  top.material_id = id_of(77);
  top.paint_grid = StoredGrid{2, 2, 2, {id_of(78), std::nullopt, std::nullopt, std::nullopt}};
  cube.edges[3].crease = 0.5f;
  const auto result = triangulate_faces(cube, {top.id});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.id, cube.id);
  EXPECT_EQ(result->mesh.vertices, cube.vertices);
  // The cube's 12 edges plus the one new diagonal.
  ASSERT_EQ(result->mesh.edges.size(), 13u);
  for (const Edge& edge : cube.edges) {
    EXPECT_NE(std::find(result->mesh.edges.begin(), result->mesh.edges.end(), edge), result->mesh.edges.end());
  }
  const Face& first = result->mesh.faces[1];
  EXPECT_EQ(first.uvs, (std::vector<Vector2>{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}}));
  EXPECT_EQ(first.material_id, id_of(77));
  EXPECT_EQ(first.paint_grid, top.paint_grid);
  EXPECT_EQ(result->mesh.faces[2].paint_grid, top.paint_grid);
}

TEST(TriangulateFaces, WrongUvCountTakesTheDefaultLayoutAtTheSameCorners) {
  Mesh square = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  // One UV cannot serve four corners. The replacement is the quad's layout, not a triangle's:
  // corner 2 of a quad lies at x = 0, while corner 2 of a triangle on the same circle would be at
  // 0.25.
  square.faces[0].uvs = {{0.3f, 0.3f}};
  const auto result = triangulate_faces(square, {square.faces[0].id});
  ASSERT_TRUE(result);
  // The circle layout: corner 0 at (1, 0.5), corner 2 at (0, 0.5).
  EXPECT_NEAR(result->mesh.faces[0].uvs[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(result->mesh.faces[0].uvs[2].x, 0.0f, 1e-6f);
}

TEST(VertexIdsAtIndices, RefusesIndicesPastTheCorners) {
  Face face;
  face.vertex_ids = {id_of(1), id_of(2), id_of(3)};
  // The result follows the order of the indices, so {2, 0} gives 3 before 1. Index 3 is the first
  // one out of range for three corners.
  const std::vector<std::size_t> good{2, 0}, bad{0, 3};
  EXPECT_EQ(vertex_ids_at_indices(good, face), (std::vector<Uuid>{id_of(3), id_of(1)}));
  EXPECT_FALSE(vertex_ids_at_indices(bad, face));
}

TEST(RecalculateMeshNormals, ReversesOnlyTheWrongFace) {
  Mesh cube = test::cube_mesh();
  std::ranges::reverse(cube.faces[2].vertex_ids);
  // Set after the face was reversed, so these UVs belong to the wrong winding. The repair must
  // reverse them along with the corners, so that each corner keeps its own.
  cube.faces[2].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const auto fixed = recalculate_mesh_normals(cube);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->reversed_face_ids, (IdSet{cube.faces[2].id}));
  EXPECT_TRUE(test::is_closed_outward_mesh(fixed->mesh));
  EXPECT_EQ(fixed->mesh.faces[2].uvs, (std::vector<Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));

  // The optional set limits which faces may be turned. Face 2 is the wrong one and is not in it,
  // so nothing changes.
  const IdSet elsewhere{cube.faces[0].id};
  EXPECT_FALSE(recalculate_mesh_normals(cube, &elsewhere));
  const IdSet here{cube.faces[2].id, cube.faces[0].id};
  const auto selected = recalculate_mesh_normals(cube, &here);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->mesh, fixed->mesh);
  // An empty set is not the same as passing no set: it allows no face at all, while leaving the
  // argument out allows the whole mesh.
  const IdSet none;
  EXPECT_FALSE(recalculate_mesh_normals(cube, &none));
}

TEST(RecalculateMeshNormals, OutwardCubeNeedsNothing) {
  EXPECT_FALSE(recalculate_mesh_normals(test::cube_mesh()));
  EXPECT_FALSE(recalculate_mesh_normals(Mesh{}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
