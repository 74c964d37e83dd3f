/*
 * Tests the pieces a bevel is assembled from: turning faces outward, storing vertices and their
 * positions, looking up faces by side, dropping unused vertices and judging the finished mesh.
 * Most cases fill a BevelGeometry by hand with fixed ids, call a helper and read the fields back.
 * Faces, vertices and positions live in that one structure, so the order of edits matters: a face
 * changed in place is reindexed before its sides are looked up again.
 */
#include "rulka/core/bevel/bevel_geometry.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Fills the positions and the centroid; the vertex and face lists stay empty, which is enough for
// helpers that look corners up by id.
BevelGeometry geometry_with(std::initializer_list<std::pair<std::uint64_t, Vector3>> points, Vector3 centroid) {
  BevelGeometry geometry;
  geometry.centroid = centroid;
  for (const auto& [n, p] : points) geometry.positions[id_of(n)] = p;
  return geometry;
}

TEST(AddOutwardFace, DropsCollinearCornersAndTurnsAwayFromTheCentroid) {
  ScopedSeededIds ids(1);
  auto geometry = geometry_with({{1, {0, 0, 1}}, {2, {1, 0, 1}}, {3, {2, 0, 1}}, {4, {0, 1, 1}}}, {0, 0, 0});
  // All three points lie on y = 0, z = 1. Without the middle one two corners remain, too few for a
  // face.
  add_outward_face(geometry, {id_of(1), id_of(2), id_of(3)}, std::nullopt);
  EXPECT_TRUE(geometry.faces.empty());
  // Counter-clockwise seen from +z: the normal points away from the centroid
  // below, so the order stays; the clockwise order is reversed.
  add_outward_face(geometry, {id_of(1), id_of(2), id_of(4)}, id_of(9));
  add_outward_face(geometry, {id_of(1), id_of(4), id_of(2)}, std::nullopt);
  ASSERT_EQ(geometry.faces.size(), 2u);
  EXPECT_EQ(geometry.faces[0].vertex_ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(4)}));
  EXPECT_EQ(geometry.faces[0].material_id, id_of(9));
  EXPECT_EQ(geometry.faces[0].uvs.size(), 3u);
  // The list (1, 4, 2) is reversed whole to (2, 4, 1), so the first corner changes as well as the
  // direction.
  EXPECT_EQ(geometry.faces[1].vertex_ids, (std::vector<Uuid>{id_of(2), id_of(4), id_of(1)}));
}

TEST(AddVertex, KeepsBothEntriesAndTheLastPosition) {
  BevelGeometry geometry;
  add_vertex(geometry, {id_of(1), {1, 0, 0}});
  add_vertex(geometry, {id_of(1), {2, 0, 0}});
  EXPECT_EQ(geometry.vertices.size(), 2u);
  EXPECT_EQ(geometry.positions.at(id_of(1)), (Vector3{2, 0, 0}));
}

TEST(BevelPositions, KeepsEveryIdThroughGrowthAndRefusesUnknownIds) {
  BevelPositions positions;
  EXPECT_THROW((void)positions.at(id_of(1)), std::out_of_range);
  for (std::uint64_t n = 1; n <= 1000; ++n) positions[id_of(n)] = {static_cast<float>(n), 0, 0};
  // Writing id 7 again must overwrite its entry, which is why the size below is still 1000.
  positions[id_of(7)] = {0, 7, 0};
  EXPECT_EQ(positions.size(), 1000u);
  EXPECT_EQ(positions.at(id_of(7)), (Vector3{0, 7, 0}));
  EXPECT_EQ(positions.at(id_of(1000)), (Vector3{1000, 0, 0}));
  EXPECT_THROW((void)positions.at(id_of(1001)), std::out_of_range);
}

TEST(BevelCandidate, ChecksSoundnessClosednessAndResultFaces) {
  const Mesh open = test::quad_mesh();
  EXPECT_TRUE(check_bevel_candidate(open, false));
  EXPECT_FALSE(check_bevel_candidate(open, true));
  EXPECT_TRUE(check_bevel_candidate(test::cube_mesh(), true));

  // The cube is sound and closed, but a result that lists no ids is refused.
  EXPECT_FALSE(finish_bevel_candidate(BevelResult{test::cube_mesh(), {}}, true));
  EXPECT_FALSE(finish_bevel_candidate(std::nullopt, false));
  EXPECT_TRUE(finish_bevel_candidate(BevelResult{test::cube_mesh(), {id_of(1)}}, true));
  Mesh broken = test::cube_mesh();
  broken.faces[0].vertex_ids.pop_back();
  broken.faces[0].vertex_ids.pop_back();
  EXPECT_FALSE(finish_bevel_candidate(BevelResult{broken, {id_of(1)}}, false));
}

TEST(CollectUsedVertices, OldBeforeNewAndUnusedDropped) {
  const std::vector<Vertex> old_vertices{{id_of(1), {}}, {id_of(2), {}}};
  const std::vector<Vertex> new_vertices{{id_of(3), {}}, {id_of(4), {}}};
  // The ids come as 4, 2, 3, yet the result follows the two vertex lists: 2, then 3 and 4.
  const auto kept = collect_used_vertices({id_of(4), id_of(2), id_of(3)}, old_vertices, new_vertices);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].id, id_of(2));
  EXPECT_EQ(kept[1].id, id_of(3));
  EXPECT_EQ(kept[2].id, id_of(4));
}

TEST(FirstFaceWithSide, FindsTheEarliestFaceAndFollowsEdits) {
  auto geometry = geometry_with({}, {});
  geometry.faces.push_back({id_of(10), {id_of(1), id_of(2), id_of(3)}, {}, {}, {}});
  geometry.faces.push_back({id_of(11), {id_of(3), id_of(2), id_of(4)}, {}, {}, {}});
  // Face 0 runs 2 to 3 and face 1 runs 3 to 2; the lookup ignores direction and gives the lower
  // index.
  EXPECT_EQ(first_face_with_side(geometry, id_of(3), id_of(2)), 0u);
  EXPECT_FALSE(first_face_with_side(geometry, id_of(1), id_of(4)));
  // An in-place edit takes the side away from the first face.
  geometry.faces[0].vertex_ids = {id_of(1), id_of(2), id_of(5), id_of(3)};
  // Corner 5 split side 2-3 into 2-5 and 5-3. The lookup has to be told, or it could still answer
  // with face 0.
  reindex_bevel_face(geometry, 0);
  EXPECT_EQ(first_face_with_side(geometry, id_of(2), id_of(3)), 1u);
  EXPECT_EQ(first_face_with_side(geometry, id_of(5), id_of(2)), 0u);
  // Faces added later are found too.
  geometry.faces.push_back({id_of(12), {id_of(6), id_of(7), id_of(8)}, {}, {}, {}});
  // Side 8-6 closes the ring from the last corner to the first. An appended face needs no reindex
  // call.
  EXPECT_EQ(first_face_with_side(geometry, id_of(8), id_of(6)), 2u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
