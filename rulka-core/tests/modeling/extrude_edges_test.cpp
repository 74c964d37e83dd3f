/*
 * Checks growing new quads from the open edges of a mesh, from the parts up: first the direction
 * each edge moves in, then outward normals and the directions of single vertices, then the
 * finished mesh. Many cases start from one flat square, where each side borders a single face and
 * positions and counts can be worked out by hand; a closed box supplies edges that must be
 * refused. The square's edges are looked up by position, so those checks hold whatever the order
 * of the edge list.
 */
#include "rulka/core/modeling/extrude_edges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modeling/modeling_fixtures.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// One square face with corners (+-1, 0, +-1), facing +y.
Mesh square() { return test::mesh_from_polygons({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}, {{0, 1, 2, 3}}); }

// The id of the square's edge whose both ends satisfy `at`.
template <class Pred>
Uuid edge_where(const Mesh& mesh, Pred at) {
  // Both ends must pass: the sides at z = 1 and z = -1 each have one end at x = 1 and would match
  // too if one end were enough. The first match is returned.
  for (const Edge& edge : mesh.edges) {
    if (at(test::position_of(mesh, edge.vertex_ids[0])) && at(test::position_of(mesh, edge.vertex_ids[1]))) {
      return edge.id;
    }
  }
  // This marks the test as failed but does not stop it, so the caller goes on with a default id.
  ADD_FAILURE() << "no such edge";
  return {};
}

// Exact comparison works here because the square's coordinates are whole numbers, which a float
// holds without rounding.
Uuid edge_at_x1(const Mesh& m) {
  return edge_where(m, [](Vector3 p) { return p.x == 1; });
}
Uuid edge_at_z1(const Mesh& m) {
  return edge_where(m, [](Vector3 p) { return p.z == 1; });
}

TEST(ExtrudeEdgeDirections, SquareEdgesLeaveTheSquareInItsPlane) {
  // Reversing the corners turns the face from +y to -y while the edges stay as they are. The same
  // directions are expected both times, so they must not depend on the winding.
  for (const bool reversed : {false, true}) {
    Mesh mesh = square();
    if (reversed) std::reverse(mesh.faces[0].vertex_ids.begin(), mesh.faces[0].vertex_ids.end());
    IdSet all;
    for (const Edge& edge : mesh.edges) all.insert(edge.id);
    const auto directions = extrude_edge_directions(mesh, all);
    ASSERT_TRUE(directions);
    ASSERT_EQ(directions->size(), 4u);
    EXPECT_EQ(directions->at(edge_at_x1(mesh)), (Vector3{1, 0, 0}));
    EXPECT_EQ(directions->at(edge_at_z1(mesh)), (Vector3{0, 0, 1}));
  }
}

TEST(ExtrudeEdgeDirections, RefusedOrEmptyCases) {
  const Mesh box = test::box_mesh();
  const Mesh flat = square();
  IdSet mixed{box.edges[0].id};
  // An empty selection does not count as open, and neither does an id the mesh lacks. The box is
  // closed, so its edge lies between two faces.
  EXPECT_FALSE(all_edges_open(box, {}));
  EXPECT_FALSE(all_edges_open(flat, {test::id_of(5)}));
  EXPECT_FALSE(all_edges_open(box, mixed));
  EXPECT_FALSE(extrude_edge_directions(box, mixed));
  // A boundary edge of 0.0005 is too short to have a direction.
  const Mesh tiny = test::mesh_from_polygons({{0, 0, 0}, {0.0005f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const Uuid short_edge = edge_where(tiny, [](Vector3 p) { return p.y == 0; });
  // The edge passes as open, so the refusal that follows comes from its length alone.
  EXPECT_TRUE(all_edges_open(tiny, {short_edge}));
  EXPECT_FALSE(extrude_edge_directions(tiny, {short_edge}));
}

TEST(ExtrudeEdgeDirections, DegenerateFaceFallsBackToTheMeshCentroid) {
  // The triangle's corners are collinear: no normal, so the edge direction
  // comes from the centroid of the whole mesh, square to the edge.
  const Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}}, {{0, 1, 2}});
  const Uuid edge = edge_where(mesh, [](Vector3 p) { return p.x <= 1; });
  const auto directions = extrude_edge_directions(mesh, {edge});
  ASSERT_TRUE(directions);
  // The loose corner (0, 5, 0) counts in the centroid, which is (0.75, 1.25, 0). From there to the
  // edge's middle (0.5, 0, 0) is (-0.25, -1.25, 0); without its part along the edge that is (0,
  // -1.25, 0), or (0, -1, 0) at unit length.
  EXPECT_EQ(directions->at(edge), (Vector3{0, -1, 0}));
}

TEST(OutwardFaceNormal, PointsAwayFromTheCentreWhicheverWayTheFaceWinds) {
  for (const bool inward : {false, true}) {
    const Mesh cube = test::cube_mesh(2.0f, inward);
    const IdMap<Vector3> positions = [&] {
      IdMap<Vector3> p;
      for (const Vertex& v : cube.vertices) p[v.id] = v.position;
      return p;
    }();
    const Vector3 centre = mesh_centroid(cube.vertices);
    EXPECT_EQ(centre, (Vector3{1, 1, 1}));
    for (const Face& face : cube.faces) {
      const auto n = outward_face_normal(face, positions, centre);
      ASSERT_TRUE(n);
      // The average of the four corners is the face's middle. A positive dot product with the way
      // there from the centre means the normal points out.
      Vector3 c{};
      for (const Vector3& p : test::corner_positions(cube, face)) c += p * 0.25f;
      EXPECT_GT(dot(*n, c - centre), 0.0f);
    }
  }
}

TEST(ExtrudeVertexDirections, CornerOfTwoEdgesMovesDiagonally) {
  const Mesh mesh = square();
  // The edges move along (1, 0, 0) and (0, 0, 1); their sum (1, 0, 1) at unit length is 0.7071 on
  // both axes. Two edges have four ends, but the shared one gets a single entry, hence three.
  const auto directions = extrude_vertex_directions(mesh, {edge_at_x1(mesh), edge_at_z1(mesh)});
  ASSERT_TRUE(directions);
  EXPECT_EQ(directions->size(), 3u);
  const auto corner = std::find_if(mesh.vertices.begin(), mesh.vertices.end(), [](const Vertex& v) {
    return v.position == Vector3{1, 0, 1};
  });
  const Vector3 d = directions->at(corner->id);
  EXPECT_NEAR(d.x, 0.70710677f, 1e-6f);
  EXPECT_NEAR(d.z, 0.70710677f, 1e-6f);
  EXPECT_FALSE(extrude_vertex_directions(test::box_mesh(), {test::box_mesh().edges[0].id}));
}

// Expected counts for one selection. Each selected edge adds a quad and an outer edge, each
// distinct end adds a copy and a side edge: two edges with three ends give 4 + 3 vertices, 1 + 2
// faces and 4 + 2 + 3 edges. `border` counts the outer edges.
struct EdgeCase {
  const char* name;
  int edges;  // 1: x = 1; 2: x = 1 and z = 1; 4: all
  std::size_t vertices, faces, edge_count, border;
};

TEST(ExtrudeEdges, SquareCases) {
  const EdgeCase cases[] = {
      {"one edge", 1, 6, 2, 7, 1},
      {"two edges sharing a corner", 2, 7, 3, 9, 2},
      {"whole border", 4, 8, 5, 12, 4},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = square();
    // The crease marks the source edges, so new ones, expected at 0, can be told apart.
    for (Edge& edge : mesh.edges) edge.crease = 0.5f;
    IdSet selected{edge_at_x1(mesh)};
    if (c.edges >= 2) selected.insert(edge_at_z1(mesh));
    if (c.edges == 4) {
      for (const Edge& edge : mesh.edges) selected.insert(edge.id);
    }
    const auto result = extrude_edges(mesh, selected, 1.0f);
    ASSERT_TRUE(result);
    const Mesh& out = result->mesh;
    EXPECT_EQ(out.vertices.size(), c.vertices);
    EXPECT_EQ(out.faces.size(), c.faces);
    EXPECT_EQ(out.edges.size(), c.edge_count);
    EXPECT_EQ(result->element_ids.size(), c.border);
    // The sheet stays open and in one piece without holes: 6 - 7 + 2, 7 - 9 + 3 and 8 - 12 + 5 all
    // give 1.
    EXPECT_TRUE(test::is_sound_mesh(out, {.closed = false, .euler = 1}));
    // Every quad faces the square's side; source edges keep id and crease.
    for (std::size_t f = 1; f < out.faces.size(); ++f) {
      const auto n = polygon_unit_normal(test::corner_positions(out, out.faces[f]));
      ASSERT_TRUE(n);
      EXPECT_GT(n->y, 0.99f);
      EXPECT_FALSE(out.faces[f].material_id);
    }
    for (const Edge& old_edge : mesh.edges) {
      const Edge* kept = test::edge_between(out, old_edge.vertex_ids[0], old_edge.vertex_ids[1]);
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(kept->id, old_edge.id);
      EXPECT_EQ(kept->crease, 0.5f);
    }
    // The returned ids name edges, not faces: the far sides of the new quads.
    for (const Uuid& id : result->element_ids) {
      const auto edge = std::find_if(out.edges.begin(), out.edges.end(), [&](const Edge& e) { return e.id == id; });
      ASSERT_NE(edge, out.edges.end());
      EXPECT_EQ(edge->crease, 0.0f);
      EXPECT_GE(test::position_of(out, edge->vertex_ids[0]).y, 0.0f);
    }
  }
}

TEST(ExtrudeEdges, CopiesLandWhereTheDirectionsSay) {
  const Mesh mesh = square();
  const auto one = extrude_edges(mesh, {edge_at_x1(mesh)}, 1.0f);
  ASSERT_TRUE(one);
  // The copies follow the four source vertices, and each moves from x = 1 to 1 + 1.
  for (std::size_t i = 4; i < one->mesh.vertices.size(); ++i) EXPECT_EQ(one->mesh.vertices[i].position.x, 2.0f);

  const auto two = extrude_edges(mesh, {edge_at_x1(mesh), edge_at_z1(mesh)}, 1.0f);
  ASSERT_TRUE(two);
  int diagonal = 0;
  for (std::size_t i = 4; i < two->mesh.vertices.size(); ++i) {
    const Vector3 p = two->mesh.vertices[i].position;
    // The shared corner's copy is the one that moves on both axes, to 1 + 0.7071. The others land
    // at (2, 0, -1) and (-1, 0, 2).
    if (std::fabs(p.x - 1.70710677f) < 1e-6f && std::fabs(p.z - 1.70710677f) < 1e-6f) ++diagonal;
  }
  EXPECT_EQ(diagonal, 1);

  // Growing inward still faces the square's side.
  const auto inward = extrude_edges(mesh, {edge_at_x1(mesh)}, -1.0f);
  ASSERT_TRUE(inward);
  const auto n = polygon_unit_normal(test::corner_positions(inward->mesh, inward->mesh.faces[1]));
  ASSERT_TRUE(n);
  EXPECT_GT(n->y, 0.99f);
}

TEST(ExtrudeEdges, NothingForUnusableInput) {
  const Mesh mesh = square();
  const IdSet edge{edge_at_x1(mesh)};
  // Size decides, not sign: 1e-6 either way is too little to move by.
  for (const float distance : {1e-6f, -1e-6f, 0.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(extrude_edges(mesh, edge, distance));
  }
  EXPECT_FALSE(extrude_edges(mesh, {}, 1.0f));
  const Mesh box = test::box_mesh();
  EXPECT_FALSE(extrude_edges(box, {box.edges[0].id}, 1.0f));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
