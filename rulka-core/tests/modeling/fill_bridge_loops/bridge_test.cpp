#include "rulka/core/modeling/bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "modeling/fill_bridge_loops/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/fill_boundary.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::mesh_from_polygons;

// Two separate quads side by side with parallel inner edges 1-2 and 4-7 (or
// 7-4 when `opposite`), the mesh centroid below them at z = -1.
Mesh two_strips(bool opposite) {
  const std::vector<Vector3> p{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},    {3, 0, 0},
                               {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {2, 0.5f, -9}};
  std::vector<std::vector<int>> faces{{0, 1, 2, 3},
                                      opposite ? std::vector<int>{4, 5, 6, 7} : std::vector<int>{7, 6, 5, 4}};
  return mesh_from_polygons(p, faces);
}

TEST(BridgeEdges, PicksTheUncrossedQuadAndFacesAwayFromTheCentroid) {
  ScopedSeededIds ids(21);
  for (const bool opposite : {false, true}) {
    SCOPED_TRACE(opposite);
    const Mesh mesh = two_strips(opposite);
    const Uuid first = test::edge_between(mesh, mesh.vertices[1].id, mesh.vertices[2].id);
    const Uuid second = test::edge_between(mesh, mesh.vertices[4].id, mesh.vertices[7].id);
    const auto result = bridge_edges(mesh, {first, second});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->element_ids.size(), 1u);
    const Face& face = result->mesh.faces.back();
    EXPECT_TRUE(result->element_ids.contains(face.id));
    EXPECT_EQ(face.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // The quad spans x 1..3 without crossing: its signed area seen from +z
    // is +-2, and it looks up, away from the centroid far below.
    EXPECT_NEAR(test::signed_area_z(result->mesh, result->element_ids), 2.0, 1e-5);
    EXPECT_TRUE(test::edges_match_faces(result->mesh));
  }
}

TEST(BridgeEdges, RefusesSelectionsThatDoNotFit) {
  ScopedSeededIds ids(22);
  const Mesh mesh = two_strips(false);
  const Uuid a = test::edge_between(mesh, mesh.vertices[0].id, mesh.vertices[1].id);
  const Uuid b = test::edge_between(mesh, mesh.vertices[1].id, mesh.vertices[2].id);
  const Uuid c = test::edge_between(mesh, mesh.vertices[4].id, mesh.vertices[7].id);
  EXPECT_FALSE(bridge_edges(mesh, {a, b}));     // shared vertex
  EXPECT_FALSE(bridge_edges(mesh, {a, b, c}));  // three edges
  EXPECT_FALSE(bridge_edges(mesh, {a}));
}

TEST(BridgeFaceLoops, JoinsOppositeFacesOfABoxIntoATube) {
  ScopedSeededIds ids(23);
  Mesh box = test::cube_mesh(2.0f);
  const Uuid material = new_uuid();
  box.faces[1].material_id = material;
  // Faces 2 (x = 0) and 3 (x = 2) are opposite.
  const auto result = bridge_face_loops(box, {box.faces[2].id, box.faces[3].id});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 4u);
  ASSERT_EQ(result->mesh.faces.size(), 8u);
  for (const Face& face : result->mesh.faces) {
    EXPECT_NE(face.id, box.faces[2].id);
    EXPECT_NE(face.id, box.faces[3].id);
  }
  // Each new quad runs straight across the box: corner i of the first rim
  // meets the corner of the second rim with the same y and z.
  for (const Face& face : result->mesh.faces) {
    if (!result->element_ids.contains(face.id)) continue;
    EXPECT_FALSE(face.material_id);
    int across = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const Vector3 p = test::position_of(result->mesh, face.vertex_ids[k]);
      const Vector3 q = test::position_of(result->mesh, face.vertex_ids[(k + 1) % 4]);
      if (p.y == q.y && p.z == q.z) ++across;
    }
    EXPECT_EQ(across, 2);
    // It looks away from the tube's centre (1, 1, 1).
    const Vector3 p0 = test::position_of(result->mesh, face.vertex_ids[0]);
    const Vector3 p1 = test::position_of(result->mesh, face.vertex_ids[1]);
    const Vector3 p2 = test::position_of(result->mesh, face.vertex_ids[2]);
    const Vector3 mid = (p0 + p2) * 0.5f;
    EXPECT_GT(dot(cross(p1 - p0, p2 - p0), mid - Vector3{1, 1, 1}), 0.0f);
  }
  EXPECT_TRUE(test::edges_match_faces(result->mesh));

  // The first face's material wins, else the second's.
  Mesh painted = box;
  painted.faces[3].material_id = material;
  const auto second = bridge_face_loops(painted, {painted.faces[2].id, painted.faces[3].id});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->mesh.faces.back().material_id, material);
}

TEST(BridgeFaceLoops, RefusesMismatchedOrTouchingFaces) {
  ScopedSeededIds ids(24);
  const Mesh box = test::cube_mesh();
  EXPECT_FALSE(bridge_face_loops(box, {box.faces[0].id, box.faces[2].id}));  // share an edge
  EXPECT_FALSE(bridge_face_loops(box, {box.faces[0].id}));
  const Mesh mixed = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
                                        {{0, 1, 2}, {3, 4, 5, 6}});
  EXPECT_FALSE(bridge_face_loops(mixed, {mixed.faces[0].id, mixed.faces[1].id}));
}

TEST(FillBoundary, OrdersLooseVerticesAroundTheirCentre) {
  ScopedSeededIds ids(25);
  // Square corners stored in a crossing order, plus a vertex elsewhere.
  Mesh mesh = mesh_from_polygons({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {});
  IdSet corners{mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[2].id, mesh.vertices[3].id};
  const auto result = fill_boundary(mesh, corners);
  ASSERT_TRUE(result);
  const Face& face = result->mesh.faces.back();
  ASSERT_EQ(face.vertex_ids.size(), 4u);
  EXPECT_NEAR(std::abs(test::signed_area_z(result->mesh, result->element_ids)), 1.0, 1e-6);  // no bow tie
  EXPECT_NEAR(face.uvs[1].x, 0.5f, 1e-6f);  // circle layout, even for a quad
  EXPECT_NEAR(face.uvs[1].y, 1.0f, 1e-6f);

  EXPECT_FALSE(fill_boundary(mesh, {mesh.vertices[0].id, mesh.vertices[1].id}));
  IdSet with_unknown = corners;
  with_unknown.insert(new_uuid());
  EXPECT_FALSE(fill_boundary(mesh, with_unknown));
  EXPECT_FALSE(fill_boundary(result->mesh, corners));  // already a face
  const Mesh line = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {});
  EXPECT_FALSE(fill_boundary(line, {line.vertices[0].id, line.vertices[1].id, line.vertices[2].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
