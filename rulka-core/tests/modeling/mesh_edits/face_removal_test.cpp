/*
 * Covers three edits that work on faces: removing degenerate ones, removing chosen ones, and
 * flipping chosen ones. They return no result when nothing would change. They differ in what they
 * keep: degenerate removal and flipping keep the mesh id, while remove_faces gives a new one and
 * also drops vertices that no face uses. In all three, the edges that remain keep their ids and
 * creases.
 */
#include <gtest/gtest.h>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/degenerate_faces.hpp"
#include "rulka/core/modeling/remove_faces.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A sound triangle followed by one face per way of being degenerate.
struct DegenerateFixture {
  Mesh mesh;
  // In the order of the faces in the mesh, which is how degenerate_fixture assigns them.
  Uuid sound, repeated, collinear, two_corners, missing_vertex, tiny;
};

DegenerateFixture degenerate_fixture() {
  DegenerateFixture f;
  // Faces 1 to 3 fail by a corner used twice, by three points on the x axis, and by having two
  // corners. Face 5 has three distinct corners but sides of about 1e-7. Face 4 starts as a copy of
  // the sound triangle and is broken below.
  f.mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {5, 0, 0}, {0, 0, 5}, {1e-7f, 0, 5}, {0, 1e-7f, 5}},
      {{0, 1, 2}, {0, 1, 0, 2}, {0, 1, 3}, {1, 2}, {0, 1, 2}, {5, 6, 7}});
  // Done after building, because mesh_from_polygons takes indices into the position list and an
  // unknown id has none.
  f.mesh.faces[4].vertex_ids[2] = new_uuid();  // names no vertex
  sync_mesh_edges(f.mesh);
  f.sound = f.mesh.faces[0].id;
  f.repeated = f.mesh.faces[1].id;
  f.collinear = f.mesh.faces[2].id;
  f.two_corners = f.mesh.faces[3].id;
  f.missing_vertex = f.mesh.faces[4].id;
  f.tiny = f.mesh.faces[5].id;
  return f;
}

TEST(DegenerateFaces, EachWayOfFailingIsFound) {
  const DegenerateFixture f = degenerate_fixture();
  IdSet found;
  // A null scope tests all the faces.
  collect_degenerate_faces(f.mesh.faces, nullptr, f.mesh.vertices, found);
  EXPECT_EQ(found, (IdSet{f.repeated, f.collinear, f.two_corners, f.missing_vertex, f.tiny}));
}

TEST(DegenerateFaces, ScopeLimitsTheTest) {
  const DegenerateFixture f = degenerate_fixture();
  const IdSet scope{f.sound, f.collinear};
  const auto result = remove_degenerate_faces(f.mesh, &scope);
  ASSERT_TRUE(result);
  // The other degenerate faces are outside the scope and stay.
  EXPECT_EQ(result->element_ids, IdSet{f.collinear});
  EXPECT_EQ(result->mesh.faces.size(), f.mesh.faces.size() - 1);
  // An empty scope is not a null one: it selects no face, so nothing is removed.
  const IdSet empty;
  EXPECT_FALSE(remove_degenerate_faces(f.mesh, &empty));
  const IdSet sound_only{f.sound};
  EXPECT_FALSE(remove_degenerate_faces(f.mesh, &sound_only));
}

TEST(DegenerateFaces, RemovalKeepsVerticesAndTheOtherEdges) {
  Mesh mesh =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2, 3}, {1, 4, 2}});
  // The second face is flattened onto the line x = 1.
  mesh.vertices[4].position = {1, 2, 0};
  for (Edge& edge : mesh.edges) edge.crease = 0.5f;
  const auto result = remove_degenerate_faces(mesh);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.id, mesh.id);
  // Vertex 4 is no longer used by a face but stays, unlike with remove_faces.
  EXPECT_EQ(result->mesh.vertices, mesh.vertices);
  ASSERT_EQ(result->mesh.faces.size(), 1u);
  ASSERT_EQ(result->mesh.edges.size(), 4u);
  // The quad's four edges come first in the source, and they must keep their order, ids and
  // creases.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result->mesh.edges[i], mesh.edges[i]);
  EXPECT_FALSE(remove_degenerate_faces(result->mesh));
}

TEST(RemoveFaces, NothingToRemove) {
  const Mesh cube = test::cube_mesh();
  EXPECT_FALSE(remove_faces(cube, {}));
  EXPECT_FALSE(remove_faces(cube, {new_uuid()}));
}

TEST(RemoveFaces, OneFaceOfABoxKeepsTheRestOfTheSurface) {
  Mesh cube = test::cube_mesh();
  // Neighbouring edges get different creases, so one handed to the wrong edge would show.
  for (std::size_t i = 0; i < cube.edges.size(); ++i) cube.edges[i].crease = 0.1f * static_cast<float>(i % 7);
  const auto result = remove_faces(cube, {cube.faces[1].id});
  ASSERT_TRUE(result);
  const Mesh& out = *result;
  EXPECT_NE(out.id, cube.id);
  EXPECT_EQ(out.vertices, cube.vertices);
  EXPECT_EQ(out.faces.size(), 5u);
  EXPECT_EQ(out.faces[1], cube.faces[2]);
  // A box edge borders two faces, so with one face gone all 12 are still in use.
  ASSERT_EQ(out.edges.size(), 12u);
  // Removing a face does not take away the ids and creases of the sides
  // that remain.
  for (const Edge& edge : out.edges) {
    const Edge* before = test::edge_between(cube, edge.vertex_ids[0], edge.vertex_ids[1]);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(edge.id, before->id);
    EXPECT_EQ(edge.crease, before->crease);
  }
  EXPECT_TRUE(test::edges_match_faces(out));
}

TEST(RemoveFaces, UnusedVerticesGoIncludingLooseOnes) {
  Mesh grid = test::grid_sheet(2, 1);
  grid.vertices.push_back({new_uuid(), {9, 9, 9}});
  const auto one = remove_faces(grid, {grid.faces[1].id});
  ASSERT_TRUE(one);
  // The sheet has 6 vertices and a loose one; the remaining quad uses 4.
  EXPECT_EQ(one->vertices.size(), 4u);
  EXPECT_EQ(test::orphan_vertex_count(*one), 0u);
  const auto all = remove_faces(grid, test::all_face_ids(grid));
  // Removing the last face gives an empty mesh, not an empty result.
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->vertices.empty());
  EXPECT_TRUE(all->edges.empty());
  EXPECT_TRUE(all->faces.empty());
}

TEST(FlipFaces, ReversesCornersAndUvsTogether) {
  Mesh grid = test::grid_sheet(2, 1);
  grid.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  grid.faces[1].uvs.clear();
  grid.edges[0].crease = 0.75f;
  const IdSet both = test::all_face_ids(grid);
  const auto flipped = flip_faces(grid, both);
  ASSERT_TRUE(flipped);
  const Face& f = flipped->faces[0];
  const auto& c = grid.faces[0].vertex_ids;
  EXPECT_EQ(f.vertex_ids, (std::vector<Uuid>{c[3], c[2], c[1], c[0]}));
  // The UV (0, 1) belonged to c[3] and must move to the front with it.
  EXPECT_EQ(f.uvs, (std::vector<Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  EXPECT_TRUE(flipped->faces[1].uvs.empty());
  EXPECT_EQ(flipped->id, grid.id);
  ASSERT_EQ(flipped->edges.size(), grid.edges.size());
  for (const Edge& edge : flipped->edges) {
    const Edge* before = test::edge_between(grid, edge.vertex_ids[0], edge.vertex_ids[1]);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(edge.id, before->id);
    EXPECT_EQ(edge.crease, before->crease);
  }
  const auto back = flip_faces(*flipped, both);
  ASSERT_TRUE(back);
  // The order is reversed whole, first corner included, so a second flip restores the exact lists
  // and not just the same cycle.
  EXPECT_EQ(back->faces, grid.faces);
}

TEST(FlipFaces, NothingToFlip) {
  const Mesh grid = test::grid_sheet(1, 1);
  EXPECT_FALSE(flip_faces(grid, {}));
  EXPECT_FALSE(flip_faces(grid, {new_uuid()}));
  Mesh no_faces = grid;
  no_faces.faces.clear();
  // The id was valid in grid, but the face it named is gone.
  EXPECT_FALSE(flip_faces(no_faces, {grid.faces[0].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
