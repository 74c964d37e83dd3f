/*
 * Checks the mesh cleanup pass and the id rotation helper beside it. The cleanup tests build a
 * small mesh with one known defect, run the pass, then compare the counts it reports with the mesh
 * it returns. An empty result means there was nothing to change, so the tests assert the result
 * before reading through it. Meshes whose faces are edited by hand go through sync_mesh_edges
 * first, so that their edge list agrees with the faces.
 */
#include "rulka/core/modeling/cleanup.hpp"

#include <gtest/gtest.h>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

TEST(MinCyclicRotation, SmallestRotation) {
  struct Case {
    std::vector<Uuid> cycle;
    std::vector<Uuid> expected;
  };
  // An empty cycle comes back empty, and a cycle of equal ids comes back as it was, since its
  // rotations are all the same.
  const Case cases[] = {
      {{}, {}},
      {{id_of(5)}, {id_of(5)}},
      {{id_of(3), id_of(1), id_of(2)}, {id_of(1), id_of(2), id_of(3)}},
      {{id_of(2), id_of(9), id_of(1), id_of(4)}, {id_of(1), id_of(4), id_of(2), id_of(9)}},
      // Repeated smallest ids: the rotation whose continuation is smaller.
      {{id_of(1), id_of(5), id_of(1), id_of(3)}, {id_of(1), id_of(3), id_of(1), id_of(5)}},
      {{id_of(7), id_of(7), id_of(7)}, {id_of(7), id_of(7), id_of(7)}},
  };
  for (const Case& c : cases) EXPECT_EQ(min_cyclic_rotation(c.cycle), c.expected);
  // Ids compare as big-endian numbers: the first byte decides.
  Uuid high = id_of(1);
  // A signed byte comparison would read 0x80 as -128 and put this id first; the expected order has
  // it last.
  high.bytes[0] = 0x80;
  EXPECT_EQ(min_cyclic_rotation(std::vector<Uuid>{high, id_of(2)}), (std::vector<Uuid>{id_of(2), high}));
}

TEST(Cleanup, CleanMeshNeedsNothing) {
  EXPECT_FALSE(cleanup_mesh_geometry(test::cube_mesh()));
  EXPECT_FALSE(cleanup_mesh_geometry(Mesh{}));
}

TEST(Cleanup, OneInwardFaceIsTurned) {
  Mesh cube = test::cube_mesh();
  std::reverse(cube.faces[3].vertex_ids.begin(), cube.faces[3].vertex_ids.end());
  sync_mesh_edges(cube);
  const auto result = cleanup_mesh_geometry(cube);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->reversed_faces, 1u);
  EXPECT_EQ(result->removed_faces, 0u);
  EXPECT_EQ(result->removed_vertices, 0u);
  EXPECT_TRUE(test::is_closed_outward_mesh(result->mesh));
}

TEST(Cleanup, TwoBoxesTouchingFaceToFaceBecomeOneShell) {
  const Mesh left = test::box_between({0, 0, 0}, {1, 1, 1});
  const Mesh right = test::box_between({1, 0, 0}, {2, 1, 1});
  // The copy brings left's mesh id and edges along; right's edges come in with the sync below.
  Mesh both = left;
  both.vertices.insert(both.vertices.end(), right.vertices.begin(), right.vertices.end());
  both.faces.insert(both.faces.end(), right.faces.begin(), right.faces.end());
  sync_mesh_edges(both);
  const auto result = cleanup_mesh_geometry(both);
  ASSERT_TRUE(result);
  // Together the boxes have 16 vertices and 12 faces. The four corners at x = 1 exist twice, so
  // welding removes 4; the two faces there then use the same corners in opposite order and cancel,
  // leaving 10.
  EXPECT_EQ(result->removed_vertices, 4u);
  EXPECT_EQ(result->removed_faces, 2u);
  EXPECT_EQ(result->reversed_faces, 0u);
  EXPECT_EQ(result->mesh.faces.size(), 10u);
  EXPECT_TRUE(test::is_closed_outward_mesh(result->mesh));
  EXPECT_NEAR(test::signed_volume(result->mesh), 2.0, 1e-6);
  EXPECT_EQ(result->mesh.id, both.id);
}

TEST(Cleanup, OppositeFacesGoInPairsAndSameWayDuplicatesStay) {
  // Three faces on one triangle: two one way, one the other. Then two
  // same-way copies of another triangle.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                                       {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {3, 4, 5}, {4, 5, 3}});
  const auto result = cleanup_mesh_geometry(mesh);
  ASSERT_TRUE(result);
  // {1, 2, 0} is {0, 1, 2} started at another corner, while {2, 1, 0} runs the other way. Two
  // against one leaves one face. The last two faces run the same way, so neither has an opposite
  // to cancel with.
  EXPECT_EQ(result->removed_faces, 2u);
  ASSERT_EQ(result->mesh.faces.size(), 3u);
  // The first face of each direction went; the third remains.
  EXPECT_EQ(result->mesh.faces[0].id, mesh.faces[2].id);
  EXPECT_EQ(result->mesh.faces[1].id, mesh.faces[3].id);
  EXPECT_EQ(result->mesh.faces[2].id, mesh.faces[4].id);
}

TEST(Cleanup, WeldAndDegenerateRemovalAreCounted) {
  // A quad whose last corner has a coincident twin used by a sliver, and a
  // loose vertex that stays.
  Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}, {9, 9, 9}},
                                       {{0, 1, 2, 3}, {3, 2, 4}});
  const auto result = cleanup_mesh_geometry(mesh);
  ASSERT_TRUE(result);
  // Vertices 3 and 4 share a position. Once they are welded the sliver {3, 2, 4} has two distinct
  // corners left and is dropped. The loose vertex at (9, 9, 9) is not part of the count.
  EXPECT_EQ(result->removed_vertices, 1u);
  EXPECT_EQ(result->removed_faces, 1u);
  EXPECT_EQ(result->mesh.faces.size(), 1u);
  EXPECT_EQ(test::orphan_vertex_count(result->mesh), 1u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
