/*
 * Checks moving selected faces of a mesh along their normals, where a moved cap replaces each
 * extruded face and walls join it to the outline left behind. Faces move either as regions, whose
 * neighbours share vertex copies and get no wall between them, or one by one with their own copies
 * and walls. The cases go from counts on a closed box to positions, open grids, cancelling
 * normals, appearance and refused input. Caps are found through `element_ids`, and copied vertices
 * by their place after the source ones.
 */
#include "rulka/core/modeling/extrude_faces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "modeling/modeling_fixtures.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::kBoxMinusZ;
using test::kBoxPlusX;
using test::kBoxPlusZ;
using test::kBoxTop;

// One selection with its expected counts. An initializer_list does not own its numbers: they live
// as long as the array of cases initialized from them, so a case must not outlive that array.
struct BoxCase {
  const char* name;
  std::initializer_list<int> faces;
  float distance;
  bool per_face;
  std::size_t vertices, faces_after, edges;
};

TEST(ExtrudeFaces, BoxCasesStayClosedWithTheExpectedCounts) {
  // The box has 8 vertices, 6 faces and 12 edges. Top and front as a region have six distinct
  // corners and six outer sides: 8 + 6 vertices, 6 + 6 faces, and 12 - 1 + 6 + 6 + 1 edges, as the
  // old shared edge goes and a moved one comes. Per face there are eight copies and eight walls,
  // and the old shared edge stays: 12 + 16 edges.
  const BoxCase cases[] = {
      {"top by 1", {kBoxTop}, 1.0f, false, 12, 10, 20},
      {"top by 1 per face", {kBoxTop}, 1.0f, true, 12, 10, 20},
      {"top pushed in", {kBoxTop}, -0.5f, false, 12, 10, 20},
      {"top and front as one region", {kBoxTop, kBoxPlusZ}, 1.0f, false, 14, 12, 24},
      {"top and front per face", {kBoxTop, kBoxPlusZ}, 1.0f, true, 16, 14, 28},
      {"every face as one region", {0, 1, 2, 3, 4, 5}, 0.5f, false, 16, 6, 12},
      {"every face per face", {0, 1, 2, 3, 4, 5}, 0.5f, true, 32, 30, 60},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh box = test::box_mesh();
    const auto result = extrude_faces(box, test::face_ids_at(box, c.faces), c.distance, c.per_face);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesh.id, box.id);
    // Source vertices stay in the list even when unused. With every face in one region there is no
    // outline and so no wall: 8 + 8 vertices, but still 6 faces and 12 edges.
    EXPECT_EQ(result->mesh.vertices.size(), c.vertices);
    EXPECT_EQ(result->mesh.faces.size(), c.faces_after);
    EXPECT_EQ(result->mesh.edges.size(), c.edges);
    // One cap is returned for each selected face, in either mode.
    EXPECT_EQ(result->element_ids.size(), c.faces.size());
    EXPECT_TRUE(test::is_sound_mesh(result->mesh));
    // Source vertices come first, unchanged.
    for (std::size_t i = 0; i < box.vertices.size(); ++i) EXPECT_EQ(result->mesh.vertices[i], box.vertices[i]);
  }
}

TEST(ExtrudeFaces, TopFaceRisesAndOldOutlineKeepsItsEdges) {
  Mesh box = test::box_mesh();
  // A nonzero crease on every old edge lets the count at the end tell new edges, which have 0,
  // from kept ones.
  for (Edge& edge : box.edges) edge.crease = 0.25f;
  const Face top = box.faces[kBoxTop];
  const auto result = extrude_faces(box, {top.id}, 1.0f, false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->element_ids.size(), 1u);
  const Face& cap = test::face_with_id(result->mesh, *result->element_ids.begin());
  for (const Vector3& p : test::corner_positions(result->mesh, cap)) EXPECT_EQ(p.y, 2.0f);
  // All twelve old edges survive with id and crease; the eight new ones are fresh.
  for (const Edge& old_edge : box.edges) {
    const Edge* kept = test::edge_between(result->mesh, old_edge.vertex_ids[0], old_edge.vertex_ids[1]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, old_edge.id);
    EXPECT_EQ(kept->crease, 0.25f);
  }
  int fresh = 0;
  for (const Edge& edge : result->mesh.edges) fresh += edge.crease == 0.0f ? 1 : 0;
  EXPECT_EQ(fresh, 8);
}

TEST(ExtrudeFaces, SharedEdgeOfARegionMovesAlongTheSummedNormal) {
  const Mesh box = test::box_mesh();
  const auto result = extrude_faces(box, test::face_ids_at(box, {kBoxTop, kBoxPlusZ}), 1.0f, false);
  ASSERT_TRUE(result);
  const Face& top = box.faces[kBoxTop];
  const Face& front = box.faces[kBoxPlusZ];
  // The old shared edge is gone; its ends moved diagonally.
  const auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
  int diagonal = 0, up = 0, forward = 0;
  // The six copies fall into three pairs: the ends of the shared edge, the back corners of the
  // top, which only rise, and the bottom corners of the front, which only go forward.
  for (std::size_t i = box.vertices.size(); i < result->mesh.vertices.size(); ++i) {
    const Vector3 p = result->mesh.vertices[i].position;
    if (near(p.y, 1.70710677f) && near(p.z, 1.70710677f)) ++diagonal;
    if (p.y == 2.0f && p.z == -1.0f) ++up;
    if (p.z == 2.0f && p.y == -1.0f) ++forward;
  }
  EXPECT_EQ(diagonal, 2);
  EXPECT_EQ(up, 2);
  EXPECT_EQ(forward, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    const Uuid& a = top.vertex_ids[i];
    const Uuid& b = top.vertex_ids[(i + 1) % 4];
    // A side of the top is shared when both its ends are also corners of the front. That side must
    // have lost its edge, and the other three must still have theirs.
    const bool shared = std::find(front.vertex_ids.begin(), front.vertex_ids.end(), a) != front.vertex_ids.end() &&
                        std::find(front.vertex_ids.begin(), front.vertex_ids.end(), b) != front.vertex_ids.end();
    EXPECT_EQ(test::edge_between(result->mesh, a, b) == nullptr, shared);
  }
}

TEST(ExtrudeFaces, BlockOfQuadsSharesInnerCopiesAndLeavesTheCentreUnused) {
  const Mesh grid = test::grid_mesh(2, 2);
  const auto result = extrude_faces(grid, test::all_face_ids(grid), 1.0f, false);
  ASSERT_TRUE(result);
  const Mesh& out = result->mesh;
  EXPECT_EQ(out.vertices.size(), 9u + 9u);
  EXPECT_EQ(out.faces.size(), 4u + 8u);
  // Vertex 4 is the middle of three rows of three. No wall stands on it, so once the caps use its
  // copy no face does.
  const Uuid centre = grid.vertices[4].id;
  for (const Face& face : out.faces) {
    EXPECT_EQ(std::find(face.vertex_ids.begin(), face.vertex_ids.end(), centre), face.vertex_ids.end());
  }
  // The centre's copy is a corner of all four caps.
  IdMap<int> cap_corner_uses;
  // Four caps have 16 corners over nine copies: the outer corners are used once, the side middles
  // twice and the centre four times, 4 + 8 + 4.
  for (const Uuid& cap : result->element_ids) {
    for (const Uuid& v : test::face_with_id(out, cap).vertex_ids) ++cap_corner_uses[v];
  }
  int shared_by_four = 0;
  for (const auto& [id, uses] : cap_corner_uses) shared_by_four += uses == 4 ? 1 : 0;
  EXPECT_EQ(shared_by_four, 1);
  // With the unused centre left out, 17 vertices, 28 edges and 12 faces give 17 - 28 + 12 = 1.
  EXPECT_TRUE(test::is_sound_mesh(out, {.closed = false, .euler = 1}));
  // The walls close the gap under the caps but stand on the old outline, whose eight sides remain
  // open.
  EXPECT_EQ(test::open_side_count(out), test::open_side_count(grid));
}

TEST(ExtrudeFaces, FacesTouchingAtACornerAreTwoRegions) {
  // Faces 0 and 3 lie on a diagonal of the grid and share a vertex but no side.
  const Mesh grid = test::grid_mesh(2, 2);
  const auto result = extrude_faces(grid, test::face_ids_at(grid, {0, 3}), 1.0f, false);
  ASSERT_TRUE(result);
  // Each face gets its own four copies, the shared corner included.
  EXPECT_EQ(result->mesh.vertices.size(), 9u + 8u);
  // Two faces stay, and each extruded one becomes a cap and four walls.
  EXPECT_EQ(result->mesh.faces.size(), 2u + 2u * 5u);
}

TEST(ExtrudeFaces, CancellingNormalsFallBackToPerFace) {
  // Two faces over the same corners in opposite orders: their normals cancel
  // at every vertex, so each face is lifted on its own along its winding.
  const Mesh sheet =
      test::mesh_from_polygons({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}, {3, 2, 1, 0}});
  const auto result = extrude_faces(sheet, test::all_face_ids(sheet), 1.0f, false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->element_ids.size(), 2u);
  std::vector<float> cap_heights;
  for (const Uuid& cap : result->element_ids) {
    // A cap is flat and level here, so the height of one corner is enough.
    cap_heights.push_back(test::corner_positions(result->mesh, test::face_with_id(result->mesh, cap))[0].z);
  }
  // The order of the id set says nothing about height, so the values are sorted before they are
  // compared.
  std::sort(cap_heights.begin(), cap_heights.end());
  EXPECT_EQ(cap_heights, (std::vector<float>{-1.0f, 1.0f}));
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
}

TEST(ExtrudeFaces, CancellingVertexInsideARegionDoesNotOpenAClosedMesh) {
  // A closed, flat mesh: sheet R|P, a flap Q folded back over P along B-C, and
  // one face S closing the rest. Extruding R, P and Q as a region: the normals
  // of P and Q cancel at B and C, so P and Q stay, and R alone rises. Its side
  // along P needs a wall like its outer sides, or the surface opens there.
  const std::vector<Vector3> p{{-1, 0, 0}, {-1, 1, 0}, {0, 0, 0}, {0, 1, 0},
                               {1, 0, 0},  {1, 1, 0},  {0, 0, 0}, {0, 1, 0}};
  // The names are indices into `p`. A2 and D2 lie where A and D do but are separate vertices, so Q
  // meets P only along B-C.
  enum { X, Y, A, D, B, C, A2, D2 };
  const Mesh folded =
      test::mesh_from_polygons(p, {{X, A, D, Y}, {A, B, C, D}, {C, B, A2, D2}, {X, Y, D, C, D2, A2, B, A}});
  // The mesh is closed but flat and encloses nothing, so the check for a positive volume is
  // switched off.
  ASSERT_TRUE(test::is_sound_mesh(folded, {.positive_volume = false}));

  const auto result = extrude_faces(folded, test::face_ids_at(folded, {0, 1, 2}), 1.0f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 1u);
  // P, Q and S stay, and R becomes one cap and four walls.
  EXPECT_EQ(result->mesh.faces.size(), 3u + 1u + 4u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  // R measures 1 by 1 and rises by 1, so the flat mesh gains a volume of 1.
  EXPECT_NEAR(test::signed_volume(result->mesh), 1.0, 1e-6);
}

TEST(ExtrudeFaces, AppearanceCarriesToCapsAndWalls) {
  Mesh box = test::box_mesh();
  const Uuid material = test::id_of(7);
  StoredGrid grid{2, 2, 1, {material, std::nullopt}};
  Face& top = box.faces[kBoxTop];
  top.material_id = material;
  top.paint_grid = grid;
  top.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}};  // does not match the corner count: kept as it is
  box.faces[kBoxMinusZ].uvs.clear();
  for (const bool per_face : {false, true}) {
    const auto result = extrude_faces(box, test::face_ids_at(box, {kBoxTop, kBoxMinusZ}), 1.0f, per_face);
    ASSERT_TRUE(result);
    int caps = 0, top_walls = 0;
    for (const Face& face : result->mesh.faces) {
      // Only the top was given a material here, so the material tells which source a cap or wall
      // came from.
      const bool from_top = face.material_id == material;
      if (result->element_ids.contains(face.id)) {
        ++caps;
        EXPECT_EQ(face.uvs, from_top ? top.uvs : std::vector<Vector2>{});
        EXPECT_EQ(face.paint_grid, from_top ? std::optional<StoredGrid>(grid) : std::nullopt);
      } else if (from_top) {
        ++top_walls;
        // Walls inherit the material only: they get plain unit-square coordinates and no paint
        // grid, whatever the source face has.
        EXPECT_EQ(face.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        EXPECT_FALSE(face.paint_grid);
      }
    }
    EXPECT_EQ(caps, 2);
    // Top and back share a side, which gets no wall within a region, so three of the top's four
    // sides have one. Per face all four do.
    EXPECT_EQ(top_walls, per_face ? 4 : 3);
  }
}

TEST(ExtrudeFaces, NothingForUnusableInput) {
  const Mesh box = test::box_mesh();
  const IdSet top = test::face_ids_at(box, {kBoxTop});
  // Negative distances are missing on purpose of the rule: they are valid and push the face in, as
  // the -0.5 case above does.
  for (const float distance : {0.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    EXPECT_FALSE(extrude_faces(box, top, distance, false));
    EXPECT_FALSE(extrude_faces(box, top, distance, true));
  }
  EXPECT_FALSE(extrude_faces(box, {}, 1.0f, false));
  EXPECT_FALSE(extrude_faces(box, {test::id_of(99)}, 1.0f, false));
  EXPECT_FALSE(extrude_faces(box, {test::id_of(99)}, 1.0f, true));
}

TEST(ExtrudeFaces, DegenerateFaceStaysWhileOthersRise) {
  // A sliver whose corners are collinear has no normal.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}},
                                       {{0, 1, 2, 3}, {1, 4, 5}});
  const auto result = extrude_faces(mesh, test::all_face_ids(mesh), 1.0f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 1u);
  // Extruded faces leave the list and their caps follow the faces that stay, so the sliver moves
  // from index 1 to 0.
  EXPECT_EQ(result->mesh.faces[0].id, mesh.faces[1].id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
