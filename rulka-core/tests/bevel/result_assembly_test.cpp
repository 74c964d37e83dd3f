/*
 * Builds small meshes and hand-made geometry, then checks how new faces are joined to kept ones,
 * how a ring is capped and how scattered points are put in cyclic order. In the assembly tests a
 * geometry starts from the input mesh, may gain vertices and faces through the add helpers, and
 * goes to assemble_bevel_result with the input faces to keep. Assembly and ordering can both
 * return nothing, so their results are tested before use.
 */
#include "rulka/core/bevel/result_assembly.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

TEST(AssembleBevelResult, NothingWithoutNewFaces) {
  const Mesh quad = test::quad_mesh();
  EXPECT_FALSE(assemble_bevel_result(quad, new_bevel_geometry(quad, true), {}, false, false));
}

TEST(AssembleBevelResult, WeldsNewVerticesAndKeepsInputVerticesFirst) {
  ScopedSeededIds ids(1);
  const Mesh quad = test::quad_mesh();
  auto geometry = new_bevel_geometry(quad, true);
  const auto& v = quad.vertices;
  // Two triangles below the quad's first side, whose apexes nearly coincide.
  const Vertex apex = add_vertex_at(geometry, {0.5f, -1, 0});
  // The twin lies 0.00005 from the apex in x, close enough to be welded. Four quad corners plus
  // one survivor give the 5 vertices expected below; an unwelded twin would make 6.
  const Vertex twin = add_vertex_at(geometry, {0.50005f, -1, 0});
  add_vertex_at(geometry, {9, 9, 9});  // unused: dropped
  add_face(geometry, {v[0].id, apex.id, v[1].id}, std::nullopt);
  add_face(geometry, {v[1].id, twin.id, v[0].id}, std::nullopt);
  // Read now, because the next line moves the geometry away.
  const Uuid first_new = geometry.faces[0].id;
  const auto result = assemble_bevel_result(quad, std::move(geometry), {quad.faces[0]}, false, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.id, quad.id);
  ASSERT_EQ(result->mesh.vertices.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result->mesh.vertices[i], v[i]);
  EXPECT_EQ(result->mesh.vertices[4].id, apex.id);
  // Both triangles now use the survivor; the result set holds only new faces.
  ASSERT_EQ(result->mesh.faces.size(), 3u);
  // The kept face comes first, so index 2 is the second triangle, which was given the twin at
  // corner 1. Finding the apex id there shows that welding rewrote the face.
  EXPECT_EQ(result->mesh.faces[2].vertex_ids[1], apex.id);
  EXPECT_TRUE(result->result_faces.contains(first_new));
  EXPECT_FALSE(result->result_faces.contains(quad.faces[0].id));
  EXPECT_FALSE(result->mesh.edges.empty());
}

TEST(AssembleBevelResult, RepairFillsHolesOfAClosedInputOrRefuses) {
  ScopedSeededIds ids(2);
  const Mesh cube = test::cube_mesh();
  // Keep five faces and add a new triangle over half of the sixth: the rest
  // of the hole is filled and the fill face joins the result set.
  std::vector<Face> kept(cube.faces.begin() + 1, cube.faces.end());
  auto geometry = new_bevel_geometry(cube, true);
  const auto& removed = cube.faces[0].vertex_ids;
  add_face(geometry, {removed[0], removed[1], removed[2]}, std::nullopt);
  // Not moved, since the second call below reuses the same geometry with just the last flag
  // changed. The two result faces are the triangle added above and the one that fills the rest.
  const auto result = assemble_bevel_result(cube, geometry, kept, true, true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(test::is_closed(result->mesh));
  EXPECT_EQ(result->result_faces.size(), 2u);
  EXPECT_GT(test::signed_volume(result->mesh), 0.0);
  // Without repair the hole stays and nothing is checked.
  const auto unchecked = assemble_bevel_result(cube, geometry, kept, true, false);
  ASSERT_TRUE(unchecked);
  EXPECT_FALSE(test::is_closed(unchecked->mesh));
}

TEST(FanCapLoop, HubAndOutwardTriangles) {
  ScopedSeededIds ids(3);
  BevelGeometry geometry;
  // Below the ring's plane z = 0, so outward for the cap is +z.
  geometry.centroid = {0.5f, 0.5f, -1};
  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<Uuid> ring;
  for (const auto& p : square) ring.push_back(add_vertex_at(geometry, p).id);
  // The ring's direction does not matter: every triangle faces +z.
  std::reverse(ring.begin(), ring.end());
  fan_cap_loop(geometry, ring, test::id_of(8));
  ASSERT_EQ(geometry.vertices.size(), 5u);
  EXPECT_EQ(geometry.vertices.back().position, (Vector3{0.5f, 0.5f, 0}));
  ASSERT_EQ(geometry.faces.size(), 4u);
  for (const auto& face : geometry.faces) {
    const Vector3 a = geometry.positions.at(face.vertex_ids[0]);
    const Vector3 b = geometry.positions.at(face.vertex_ids[1]);
    const Vector3 c = geometry.positions.at(face.vertex_ids[2]);
    // Positive when the corners run counter-clockwise seen from +z; a zero-area triangle would
    // fail too.
    EXPECT_GT(cross(b - a, c - a).z, 0.0f);
    EXPECT_EQ(face.material_id, test::id_of(8));
  }
  // A collinear ring gets only its hub.
  BevelGeometry line;
  std::vector<Uuid> flat;
  for (const float x : {0.0f, 1.0f, 2.0f}) flat.push_back(add_vertex_at(line, {x, 0, 0}).id);
  fan_cap_loop(line, flat, std::nullopt);
  EXPECT_EQ(line.vertices.size(), 4u);
  EXPECT_TRUE(line.faces.empty());
}

TEST(OrderPointsAroundCentre, CyclicOrderOnACircleAndNothingOnALine) {
  std::vector<Vertex> points;
  const std::vector<int> scrambled{3, 0, 5, 1, 4, 2};
  for (const int k : scrambled) {
    // Steps of a sixth of a turn in the xz plane: k = 3 lands at about (-1, 0, 0).
    const float a = static_cast<float>(k) * 1.0471976f;
    points.push_back({id_of(static_cast<std::uint64_t>(k)), {std::cos(a), 0, std::sin(a)}});
  }
  const auto ring = order_points_around_centre(points, {});
  ASSERT_TRUE(ring);
  ASSERT_EQ(ring->size(), 6u);
  // Consecutive ids step by one around the circle, in one direction.
  const auto index = [&](std::size_t i) {
    return static_cast<int>(std::find_if(scrambled.begin(), scrambled.end(),
                                         [&](int k) { return id_of(static_cast<std::uint64_t>(k)) == (*ring)[i]; }) -
                            scrambled.begin());
  };
  // Adding 6 before the remainder keeps it non-negative: going from 5 to 0 gives (0 - 5 + 6) % 6 =
  // 1. The opposite direction gives 5.
  const int step =
      (scrambled[static_cast<std::size_t>(index(1))] - scrambled[static_cast<std::size_t>(index(0))] + 6) % 6;
  EXPECT_TRUE(step == 1 || step == 5);
  for (std::size_t i = 0; i < 6; ++i) {
    const int here = scrambled[static_cast<std::size_t>(index(i))];
    const int next = scrambled[static_cast<std::size_t>(index((i + 1) % 6))];
    EXPECT_EQ((next - here + 6) % 6, step);
  }
  const std::vector<Vertex> line{{id_of(1), {1, 0, 0}}, {id_of(2), {2, 0, 0}}, {id_of(3), {-1, 0, 0}}};
  EXPECT_FALSE(order_points_around_centre(line, {}));
  // These two points and the centre (0, 1, 0) are not on one line, so here the refusal comes from
  // having fewer than three points.
  EXPECT_FALSE(order_points_around_centre(std::span(line).first(2), {0, 1, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
