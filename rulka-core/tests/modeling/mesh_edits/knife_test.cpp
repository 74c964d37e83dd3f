/*
 * Checks cutting a face with a straight segment at three levels: the corner ring that becomes a
 * face, the split that edits a mesh in place, and the knife cut that returns a changed copy. The
 * split tests start from a fresh unit of data, a 2 x 2 square, and read results back through
 * vertex positions, because new faces and vertices get new ids. They rely on list order: new
 * vertices follow the old ones, and the piece that starts at the first crossing is faces[0].
 * Refused cuts are expected to give an empty set from the split and an empty optional from the
 * knife cut.
 */
#include <gtest/gtest.h>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/knife_cut.hpp"
#include "rulka/core/modeling/knife_split.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// The square (0,0), (2,0), (2,2), (0,2) in z = 0.
Mesh square() {
  // Each corner's UV is its position divided by 2, so the UV expected at a cut point can be read
  // off its coordinates.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
  mesh.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh.faces[0].material_id = test::id_of(5);
  return mesh;
}

// The lookup is dereferenced unchecked, so the id has to belong to a face that is in the mesh now.
std::vector<Vector3> corners_of(const Mesh& mesh, const Uuid& face) {
  return test::face_positions(mesh, *test::face_with_id(mesh, face));
}

TEST(KnifeSplit, StraightAcrossTheSquare) {
  Mesh mesh = square();
  // A copy, because after the split faces[0] is a different face and the old id is still needed to
  // show that it is gone.
  const Face old = mesh.faces[0];
  // The segment overshoots the square by 1 at both ends and crosses the bottom side at (1, 0) and
  // the top side at (1, 2).
  const IdSet made = split_face_along_segment(mesh, old.id, {1, -1, 0}, {1, 3, 0});
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(mesh.faces.size(), 2u);
  EXPECT_EQ(test::face_with_id(mesh, old.id), nullptr);
  EXPECT_TRUE(made.contains(mesh.faces[0].id) && made.contains(mesh.faces[1].id));
  ASSERT_EQ(mesh.vertices.size(), 6u);
  // Crossings are appended in the order the corner ring is walked: side 0-1 gives vertex 4, then
  // side 2-3 gives vertex 5.
  EXPECT_EQ(mesh.vertices[4].position, (Vector3{1, 0, 0}));
  EXPECT_EQ(mesh.vertices[5].position, (Vector3{1, 2, 0}));
  // The first piece runs from the first crossing through corners 1 and 2 to the second crossing.
  // The other starts at the second crossing and wraps round through corners 3 and 0, so both keep
  // the square's winding.
  EXPECT_EQ(corners_of(mesh, mesh.faces[0].id), (std::vector<Vector3>{{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}));
  EXPECT_EQ(corners_of(mesh, mesh.faces[1].id), (std::vector<Vector3>{{1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}}));
  // Both crossings lie halfway along their sides: (0, 0) to (1, 0) gives (0.5, 0), and (1, 1) to
  // (0, 1) gives (0.5, 1).
  EXPECT_EQ(mesh.faces[0].uvs, (std::vector<Vector2>{{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}}));
  for (const Face& face : mesh.faces) EXPECT_EQ(face.material_id, test::id_of(5));
  EXPECT_TRUE(test::edges_match_faces(mesh));
}

TEST(KnifeSplit, DiagonalThroughCornersAddsNoVertex) {
  Mesh mesh = square();
  // The segment ends exactly on corners 0 and 2 without overshooting, and that still counts as a
  // full crossing. Both pieces use the existing corners, which leaves two triangles.
  const IdSet made = split_face_along_segment(mesh, mesh.faces[0].id, {0, 0, 0}, {2, 2, 0});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(mesh.vertices.size(), 4u);
  for (const Face& face : mesh.faces) EXPECT_EQ(face.vertex_ids.size(), 3u);
}

TEST(KnifeSplit, CutsNothingAndLeavesTheMesh) {
  struct Case {
    const char* name;
    Vector3 a, b;
  };
  // The first segment stops at the centre and meets just the bottom side. The last has length 5,
  // but purely along z, so nothing is left of it in the face's plane.
  const Case cases[] = {
      {"ends inside the face", {1, -1, 0}, {1, 1, 0}},
      {"runs along a side", {-1, 0, 0}, {3, 0, 0}},
      {"misses the face", {5, -1, 0}, {5, 3, 0}},
      {"too short in the plane", {1, 1, 0}, {1, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = square();
    // Comparing with a full copy also catches a refused cut that had already added a vertex or
    // changed an edge.
    const Mesh before = mesh;
    EXPECT_TRUE(split_face_along_segment(mesh, mesh.faces[0].id, c.a, c.b).empty());
    EXPECT_EQ(mesh, before);
  }
  Mesh mesh = square();
  EXPECT_TRUE(split_face_along_segment(mesh, new_uuid(), {1, -1, 0}, {1, 3, 0}).empty());
}

TEST(KnifeSplit, ConcaveFaceCrossedFourTimesIsNotCut) {
  // A U shape opening upwards; the segment at y = 1.5 crosses both arms.
  Mesh mesh =
      test::mesh_from_polygons({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                               {{0, 1, 2, 3, 4, 5, 6, 7}});
  const Mesh before = mesh;
  // The sides at x = 0, 1, 2 and 3 are all crossed. Four crossings do not name one pair to join,
  // so the face stays whole.
  EXPECT_TRUE(split_face_along_segment(mesh, mesh.faces[0].id, {-1, 1.5f, 0}, {4, 1.5f, 0}).empty());
  EXPECT_EQ(mesh, before);
}

TEST(KnifeSplit, CrossingsNextToACornerReuseIt) {
  Mesh mesh = square();
  // t = 0.0005 along the bottom side, t = 0.9995 along the top (walked
  // from (2,2) to (0,2)).
  const IdSet made = split_face_along_segment(mesh, mesh.faces[0].id, {0.001f, -1, 0}, {0.001f, 3, 0});
  // The cut runs from corner 0 to corner 3: one piece would have 2 corners.
  EXPECT_TRUE(made.empty());
  Mesh other = square();
  // Through (0.001, 0) on the bottom and (0.501, 2) on the top.
  const IdSet diagonal = split_face_along_segment(other, other.faces[0].id, {-0.249f, -1, 0}, {0.751f, 3, 0});
  // The bottom crossing at t = 0.0005 snaps to corner 0, while the top one at x = 0.501 is far
  // from a corner and becomes a vertex. The pieces are a quad and a triangle, so this cut is
  // allowed.
  ASSERT_EQ(diagonal.size(), 2u);
  EXPECT_EQ(other.vertices.size(), 5u);  // only the top crossing is new
}

TEST(KnifeSplit, CutSideKeepsItsCreaseAndDefaultUvsAreInterpolated) {
  Mesh mesh = square();
  mesh.faces[0].uvs.clear();
  for (Edge& edge : mesh.edges) edge.crease = 0.7f;
  const IdSet made = split_face_along_segment(mesh, mesh.faces[0].id, {1, -1, 0}, {1, 3, 0});
  ASSERT_EQ(made.size(), 2u);
  for (const Edge& edge : mesh.edges) {
    const Vector3 a = test::position_of(mesh, edge.vertex_ids[0]);
    const Vector3 b = test::position_of(mesh, edge.vertex_ids[1]);
    // Just the cut itself has both ends at x = 1. A half of a divided side has one end there and
    // keeps the 0.7 of the side it came from.
    EXPECT_EQ(edge.crease, a.x == 1 && b.x == 1 ? 0.0f : 0.7f);
  }
  // The new vertex on the bottom side lies halfway between corners 0 and 1
  // of the circle layout.
  const std::vector<Vector2> layout = polygon_uv_layout(4);
  const Face& piece = mesh.faces[0];
  // faces[0] starts at the bottom crossing, so its first UV is the interpolated one.
  EXPECT_EQ(piece.uvs[0], layout[0] + (layout[1] - layout[0]) * 0.5f);
}

TEST(KnifeSplit, PiecesGetTheirShareOfThePaint) {
  Mesh mesh = square();
  // Left column painted, right column not.
  mesh.faces[0].paint_grid = StoredGrid{2, 2, 2, {test::id_of(8), std::nullopt, test::id_of(8), std::nullopt}};
  ASSERT_EQ(split_face_along_segment(mesh, mesh.faces[0].id, {1, -1, 0}, {1, 3, 0}).size(), 2u);
  // None of the right half's cells is painted, so the piece carries no grid at all instead of an
  // empty one.
  EXPECT_FALSE(mesh.faces[0].paint_grid);  // the right half
  ASSERT_TRUE(mesh.faces[1].paint_grid);
  for (const auto& cell : mesh.faces[1].paint_grid->cells) EXPECT_EQ(cell, test::id_of(8));
}

TEST(FaceFromCornerRing, DropsRepeatsAndFollowsTheReference) {
  const std::vector<CornerEntry> ring{{test::id_of(1), {0, 0, 0}},
                                      {test::id_of(1), {0, 0, 0}},
                                      {test::id_of(2), {1, 0, 0}},
                                      {test::id_of(3), {0, 1, 0}},
                                      {test::id_of(1), {0, 0, 0}}};
  // The adjacent repeat of id 1 and the closing one both go, leaving 1, 2, 3. That order is
  // counter-clockwise seen from +z, so a +z reference keeps it and a -z reference reverses it.
  const auto up = face_from_corner_ring(ring, {0, 0, 1});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->vertex_ids, (std::vector<Uuid>{test::id_of(1), test::id_of(2), test::id_of(3)}));
  EXPECT_TRUE(up->uvs.empty());
  const auto down = face_from_corner_ring(ring, {0, 0, -1});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->vertex_ids, (std::vector<Uuid>{test::id_of(3), test::id_of(2), test::id_of(1)}));
  // Here id 1 returns with another corner in between. Dropping neighbours cannot remove that
  // repeat, so no face is made.
  const std::vector<CornerEntry> repeated{{test::id_of(1), {0, 0, 0}},
                                          {test::id_of(2), {1, 0, 0}},
                                          {test::id_of(1), {0, 0, 0}},
                                          {test::id_of(3), {0, 1, 0}}};
  EXPECT_FALSE(face_from_corner_ring(repeated, {0, 0, 1}));
  IdMap<Vector3> positions{{test::id_of(1), {0, 0, 0}}, {test::id_of(2), {1, 0, 0}}, {test::id_of(3), {0, 1, 0}}};
  const std::vector<Uuid> ids{test::id_of(1), test::id_of(2), test::id_of(3)};
  EXPECT_EQ(build_oriented_face(positions, ids)->vertex_ids, ids);
  // Id 9 has no entry in the position map, which refuses the face.
  EXPECT_FALSE(build_oriented_face(positions, std::vector<Uuid>{test::id_of(1), test::id_of(2), test::id_of(9)}));
}

TEST(KnifeCut, PointsTooCloseCutNothing) {
  const Mesh mesh = square();
  EXPECT_FALSE(knife_cut_segment(mesh, mesh.faces[0].id, {1, 1, 0}, {1, 1, 0}));
  // The points are 0.0009 apart, just under the 0.001 that the next test shows to be enough.
  EXPECT_FALSE(knife_cut_segment(mesh, mesh.faces[0].id, {1, 1, 0}, {1.0009f, 1, 0}));
  EXPECT_FALSE(knife_cut_segment(mesh, new_uuid(), {1, -1, 0}, {1, 3, 0}));
  EXPECT_FALSE(knife_cut_segment(mesh, mesh.faces[0].id, {1, -1, 0}, {1, 1, 0}));
}

TEST(KnifeCut, AMillimetreApartIsEnough) {
  // A sliver 0.0008 wide cut across by a segment 0.001 long.
  const Mesh sliver =
      test::mesh_from_polygons({{0, 0, 0}, {0.0008f, 0, 0}, {0.0008f, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const Vector3 first{0, 0.5f, 0};
  const Vector3 second{0.001f, 0.5f, 0};
  // Guards the test's own premise: 0.001 squared is about 1e-6, so float rounding decides on which
  // side of that limit the segment falls.
  ASSERT_GT(fused_length_squared(second - first), 1e-6f);
  const auto result = knife_cut_segment(sliver, sliver.faces[0].id, first, second);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 2u);
}

TEST(KnifeCut, CuttingOneFaceOfABoxKeepsItClosed) {
  Mesh cube = test::cube_mesh(2.0f);
  for (Face& face : cube.faces) face.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (Edge& edge : cube.edges) edge.crease = 0.5f;
  // Top face (y = 2): cut along x = 0.5 from z = -1 to z = 3.
  const Face top = cube.faces[4];
  const auto result = knife_cut_segment(cube, top.id, {0.5f, 2, -1}, {0.5f, 2, 3});
  ASSERT_TRUE(result);
  const Mesh& out = result->mesh;
  // Six faces less the cut one plus its two pieces make 7, and the two crossings bring 8 vertices
  // to 10.
  EXPECT_EQ(out.faces.size(), 7u);
  EXPECT_EQ(out.vertices.size(), 10u);
  EXPECT_TRUE(test::is_closed_outward_mesh(out));
  EXPECT_TRUE(test::edges_match_faces(out));
  // The neighbours across the cut sides are pentagons now, each with the new
  // corner's UV between its side's corner UVs.
  std::size_t pentagons = 0;
  for (const Face& face : out.faces) {
    if (face.vertex_ids.size() != 5) continue;
    ++pentagons;
    ASSERT_EQ(face.uvs.size(), 5u);
    const std::vector<Vector3> corners = test::face_positions(out, face);
    for (std::size_t i = 0; i < 5; ++i) {
      // Cube corners have x = 0 or 2, so x = 0.5 picks out the inserted corner. It lies a quarter
      // of the way along its side, which reads as 0.25 or 0.75 depending on the direction the
      // neighbour walks it.
      if (corners[i].x == 0.5f) {
        const Vector2 uv = face.uvs[i];
        EXPECT_TRUE(uv.x == 0.25f || uv.x == 0.75f || uv.y == 0.25f || uv.y == 0.75f) << uv.x << " " << uv.y;
      }
    }
  }
  EXPECT_EQ(pentagons, 2u);
  // The cut sides' halves kept their crease; the cut itself is smooth.
  for (const Edge& edge : out.edges) {
    const Vector3 a = test::position_of(out, edge.vertex_ids[0]);
    const Vector3 b = test::position_of(out, edge.vertex_ids[1]);
    EXPECT_EQ(edge.crease, a.x == 0.5f && b.x == 0.5f ? 0.0f : 0.5f);
  }
  EXPECT_EQ(cube.faces[4], top);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
