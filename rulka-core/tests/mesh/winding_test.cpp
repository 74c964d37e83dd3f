/*
 * Covers the winding repair, the mesh validity check and the sums over faces that measure volume
 * and offset. The repair tests damage a small mesh, run orient_face_winding on it in place, and
 * look at both the returned set of turned face ids and the mesh left behind. Closed pieces must
 * end up facing outward, while an open piece is judged by where loose vertices lie. The last tests
 * change no winding: they feed validate_mesh altered cubes and polygons, and compare the sums with
 * values worked out for a unit cube.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(OrientFaceWinding, InwardCubeIsTurnedOutWithItsUvs) {
  Mesh cube = test::cube_mesh(2.0f, /*inward=*/true);
  // The signed volume is negative while the faces point inward: a side of 2 gives -8 here, and +8
  // would mean the cube already faced out.
  EXPECT_NEAR(test::signed_volume(cube), -8.0, 1e-5);
  const Face before = cube.faces[2];
  const auto reversed = orient_face_winding(cube);
  EXPECT_EQ(reversed.size(), 6u);
  EXPECT_TRUE(test::is_closed_outward_mesh(cube));
  // Each corner keeps its coordinate.
  const Face& after = cube.faces[2];
  // Turning a face reverses its corner and UV lists together, so the corner that was at index 0
  // ends at index 3 along with its UV.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(after.vertex_ids[i], before.vertex_ids[3 - i]);
    EXPECT_EQ(after.uvs[i], before.uvs[3 - i]);
  }
}

TEST(OrientFaceWinding, OneInwardFaceIsTheOnlyOneTurned) {
  // Each face takes a turn as the odd one out, so the result cannot hang on which face the repair
  // starts from. Turning the other five instead would also make the windings agree, but would
  // leave the cube facing inward.
  for (std::size_t flipped = 0; flipped < 6; ++flipped) {
    Mesh cube = test::cube_mesh();
    auto& ids = cube.faces[flipped].vertex_ids;
    std::reverse(ids.begin(), ids.end());
    const auto reversed = orient_face_winding(cube);
    EXPECT_EQ(reversed, IdSet{cube.faces[flipped].id});
    EXPECT_TRUE(test::is_closed_outward_mesh(cube));
  }
}

TEST(OrientFaceWinding, ConsistentMeshIsLeftExactlyAsItWas) {
  Mesh cube = test::cube_mesh();
  // Swapping the ends beforehand marks the edges: if a repair with nothing to turn rebuilt them in
  // their former order, the comparison below would fail.
  for (auto& edge : cube.edges) edge.vertex_ids = {edge.vertex_ids[1], edge.vertex_ids[0]};
  const Mesh before = cube;
  EXPECT_TRUE(orient_face_winding(cube).empty());
  EXPECT_EQ(cube, before);  // edges not re-derived
}

TEST(OrientFaceWinding, OpenQuadFollowsTheLooseVertices) {
  // The quad faces +z; loose vertices behind it keep it, in front turn it,
  // at every size alike.
  for (const float scale : {1.0f, 1e-4f, 1e3f}) {
    for (const float z : {-1.0f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", z " << z);
      Mesh mesh =
          test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, z * 4}}, {{0, 1, 2, 3}});
      // Scaling moves the loose vertex along with the quad, so only the size changes. At 1e-4 it
      // lies just 0.0004 from the quad's plane, which a tolerance fixed in absolute length could
      // take for zero.
      for (Vertex& v : mesh.vertices) v.position = v.position * scale;
      EXPECT_EQ(orient_face_winding(mesh).size(), z < 0 ? 0u : 1u);
    }
  }
  Mesh lone = test::quad_mesh();
  EXPECT_TRUE(orient_face_winding(lone).empty());
}

TEST(OrientFaceWinding, SeparatePiecesAreJudgedApart) {
  Mesh outward = test::cube_mesh();
  Mesh inward = test::cube_mesh(1.0f, true);
  // Moving one unit cube by 5 keeps it clear of the other, so neither lies inside the other or
  // touches it.
  for (auto& v : inward.vertices) v.position.x += 5;
  Mesh both = outward;
  both.vertices.insert(both.vertices.end(), inward.vertices.begin(), inward.vertices.end());
  both.faces.insert(both.faces.end(), inward.faces.begin(), inward.faces.end());
  const auto reversed = orient_face_winding(both);
  EXPECT_EQ(reversed.size(), 6u);
  // Six ids were returned and all six inward faces are among them, so no face of the outward cube
  // was turned.
  for (const Face& face : inward.faces) EXPECT_TRUE(reversed.contains(face.id));
}

TEST(OrientFaceWinding, UnusableFacesAreIgnored) {
  Mesh cube = test::cube_mesh(1.0f, true);
  Face broken;
  broken.id = test::id_of(99);
  // The middle corner names an id that no vertex has, so this face has no complete outline. It and
  // the two-cornered face below must neither stop the cube from being repaired nor appear in the
  // returned set.
  broken.vertex_ids = {cube.vertices[0].id, test::id_of(1234), cube.vertices[1].id};
  cube.faces.push_back(broken);
  Face two;
  two.id = test::id_of(98);
  two.vertex_ids = {cube.vertices[0].id, cube.vertices[1].id};
  cube.faces.push_back(two);
  const auto reversed = orient_face_winding(cube);
  EXPECT_EQ(reversed.size(), 6u);
  EXPECT_FALSE(reversed.contains(broken.id));
  EXPECT_FALSE(reversed.contains(two.id));
}

// The repair of a long edit's result looks for a cancel: one asked for
// already stops it before the mesh changes. Unbound it runs as ever.
TEST(OrientFaceWinding, ACancelOfTheBoundWorkStopsIt) {
  const Mesh inward = test::cube_mesh(2.0f, /*inward=*/true);
  Mesh cube = inward;
  WorkProgress cancelled;
  cancelled.request_cancel();
  {
    // The inner braces matter: the cancel request stays set, so the second repair below can run
    // only because the scope has ended and the work is no longer bound.
    const WorkScope scope(&cancelled);
    EXPECT_THROW((void)orient_face_winding(cube), WorkCancelled);
  }
  EXPECT_EQ(cube, inward);
  EXPECT_EQ(orient_face_winding(cube).size(), 6u);
  EXPECT_TRUE(test::is_closed_outward_mesh(cube));
}

TEST(MeshValidity, Table) {
  struct Case {
    const char* name;
    std::function<void(Mesh&)> change;
    bool valid;
  };
  // Each change is applied to a fresh cube. Edges take no part in validity, and a face may have no
  // UVs at all, but a list that is neither empty nor one per corner is refused.
  const std::vector<Case> cases{
      {"cube", [](Mesh&) {}, true},
      {"no faces", [](Mesh& m) { m.faces.clear(); }, true},
      {"stale edges", [](Mesh& m) { m.edges.clear(); }, true},
      {"empty uvs", [](Mesh& m) { m.faces[0].uvs.clear(); }, true},
      {"repeated vertex id", [](Mesh& m) { m.vertices.push_back(m.vertices[0]); }, false},
      {"two corners", [](Mesh& m) { m.faces[0].vertex_ids.resize(2); }, false},
      {"repeated corner", [](Mesh& m) { m.faces[0].vertex_ids[2] = m.faces[0].vertex_ids[0]; }, false},
      {"missing vertex", [](Mesh& m) { m.faces[0].vertex_ids[1] = test::id_of(7); }, false},
      {"short uvs", [](Mesh& m) { m.faces[0].uvs.resize(2); }, false},
      {"collinear",
       [](Mesh& m) {
         // Putting every vertex on the x axis leaves the corner ids distinct but takes away each
         // face's area, so the refusal comes from the geometry.
         for (auto& v : m.vertices) v.position = {v.position.x, 0, 0};
       },
       false},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Mesh mesh = test::cube_mesh();
    test_case.change(mesh);
    EXPECT_EQ(validate_mesh(mesh), test_case.valid);
  }
  // Many-cornered faces take another path to find repeated corners.
  for (const bool repeat : {false, true}) {
    std::vector<Vector3> ring;
    std::vector<int> corners;
    for (int i = 0; i < 20; ++i) {
      const float angle = 0.31415927f * static_cast<float>(i);
      ring.push_back({std::cos(angle), std::sin(angle), 0});
      // In the repeating case corner 17 names vertex 3 again. The two uses are far apart in the
      // list, so comparing neighbouring corners would not find them.
      corners.push_back(repeat && i == 17 ? 3 : i);
    }
    EXPECT_EQ(validate_mesh(test::mesh_from_polygons(ring, {corners})), !repeat);
  }
}

TEST(FaceFolds, UnitCubeVolume) {
  const Mesh cube = test::cube_mesh();
  IdMap<Vector3> positions;
  for (const auto& v : cube.vertices) positions[v.id] = v.position;
  const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> none(6, 0), every(6, 1);
  EXPECT_NEAR(sum_faces_signed_volume(0, all, cube.faces, none, positions), 1.0f, 1e-6f);
  // A flag of 1 counts that face as turned without touching the mesh, so flagging all six negates
  // the volume.
  EXPECT_NEAR(sum_faces_signed_volume(0, all, cube.faces, every, positions), -1.0f, 1e-6f);
  // On a unit cube the offsets to two opposite faces add up to the side length wherever the
  // reference point lies, so the three pairs give 1 + 1 + 1 = 3.
  EXPECT_NEAR(sum_faces_normal_offset(0, all, cube.faces, none, positions, {0.5f, 0.5f, 0.5f}), 3.0f, 1e-6f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
