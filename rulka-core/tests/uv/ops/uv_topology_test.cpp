/*
 * Checks how faces are grouped into uv islands and how clearing a seam stitches two islands back
 * together. The tests build small rows of quads with known ids, damage or shift some uv
 * coordinates, then compare the resulting islands, edges and coordinates. The topology queries
 * take the mesh for connectivity and the map for coordinates and seams, while clearing also writes
 * to the map, so the stitching tests copy the coordinates they want to compare before the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_topology.hpp"
#include "support/mesh_fixtures.hpp"
#include "uv_ops_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Two unit quads sharing the edge between vertices 1 and 4 (indices).
Mesh two_quads() {
  // Ids follow the list positions: vertex index 0 gets id 1 and the first face gets id 1001.
  // Assertions use those ids, so reordering either list changes their meaning.
  return test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                             {{0, 1, 4, 3}, {1, 2, 5, 4}});
}

// One list per face, in the order of its corners. The shared vertices get (1, 0) and (1, 1) from
// both quads, so the layout has no break until a test makes one.
const std::vector<std::vector<Vector2>> kJoined{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}};

std::vector<std::size_t> island_sizes(const std::vector<UvIsland>& islands) {
  std::vector<std::size_t> sizes;
  for (const UvIsland& island : islands) sizes.push_back(island.face_ids.size());
  return sizes;
}

// Vertex indices 1 and 4 carry ids 2 and 5. The key is written directly, smaller id first, and
// must equal the keys the library produces.
const UvEdgeKey kShared{id_of(2), id_of(5)};

TEST(UvTopology, EdgeFaceMapListsFacesInMeshOrder) {
  const Mesh mesh = two_quads();
  const auto map = build_edge_face_map(mesh.faces);
  // Two quads have 4 + 4 sides, and the shared one is a single entry, which leaves 7.
  EXPECT_EQ(map.size(), 7u);
  EXPECT_EQ(map.at(kShared), (std::vector<Uuid>{id_of(1001), id_of(1002)}));
  EXPECT_EQ(map.at(make_uv_edge_key(id_of(1), id_of(2))), (std::vector<Uuid>{id_of(1001)}));
}

TEST(UvTopology, DiscontinuitiesSplitIslandsOnlyWhenAsked) {
  const Mesh mesh = two_quads();
  UvMap map = test::map_with(mesh, kJoined);
  // Corner 3 of the second quad is vertex id 5, where the first quad holds (1, 1). The gap of
  // 0.00005 counts as touching.
  map.face_coordinates[id_of(1002)][3] = {1.00005f, 1};  // within 1e-4
  EXPECT_TRUE(find_uv_discontinuity_edges(mesh.faces, map.face_coordinates).empty());
  EXPECT_EQ(island_sizes(compute_uv_islands(mesh, map, nullptr, true)), (std::vector<std::size_t>{2}));

  // A gap of 0.01 is past the tolerance. One differing end is enough to break the edge, as the
  // other end still agrees.
  map.face_coordinates[id_of(1002)][3] = {1.01f, 1};
  EXPECT_EQ(find_uv_discontinuity_edges(mesh.faces, map.face_coordinates), (std::set<UvEdgeKey>{kShared}));
  EXPECT_EQ(island_sizes(compute_uv_islands(mesh, map, nullptr, true)), (std::vector<std::size_t>{1, 1}));
  // With the last argument false the coordinates are ignored and connectivity alone decides, so
  // the same broken map gives one island.
  EXPECT_EQ(island_sizes(compute_uv_islands(mesh, map, nullptr, false)), (std::vector<std::size_t>{2}));
  EXPECT_EQ(collect_uv_boundary_edges(mesh, map), (std::set<UvEdgeKey>{kShared}));

  // A border edge never counts, and a face with a short list joins freely.
  map.face_coordinates[id_of(1001)] = {{5, 5}};
  EXPECT_TRUE(find_uv_discontinuity_edges(mesh.faces, map.face_coordinates).empty());
  EXPECT_EQ(island_sizes(compute_uv_islands(mesh, map, nullptr, true)), (std::vector<std::size_t>{2}));

  // NaN distances do not count as differences.
  map = test::map_with(mesh, kJoined);
  // Corner 0 is vertex id 2, an end of the shared edge, so the NaN does reach the comparison.
  map.face_coordinates[id_of(1002)][0] = {NAN, 0};
  EXPECT_TRUE(find_uv_discontinuity_edges(mesh.faces, map.face_coordinates).empty());
}

TEST(UvTopology, SeamsSplitWithAndWithoutDiscontinuities) {
  const Mesh mesh = two_quads();
  UvMap map = test::map_with(mesh, kJoined);
  // The coordinates agree along this edge, so the split below can come from the seam alone,
  // whichever mode is used.
  map.seam_edges.insert(kShared);
  for (const bool split : {false, true}) {
    const auto islands = compute_uv_islands(mesh, map, nullptr, split);
    ASSERT_EQ(islands.size(), 2u);
    EXPECT_EQ(islands[0].seed_face_id, id_of(1001));
    EXPECT_EQ(islands[1].seed_face_id, id_of(1002));
  }
}

TEST(UvTopology, IslandsStayInsideTheFaceSetAndAreOrderedBySeed) {
  // A strip of four quads; faces listed out of id order.
  Mesh mesh = test::numbered_mesh(
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}},
      {{0, 1, 6, 5}, {1, 2, 7, 6}, {2, 3, 8, 7}, {3, 4, 9, 8}});
  // Mesh order is now 1004, 1002, 1003, 1001. The map is synced after this because its coordinates
  // are keyed by face id.
  mesh.faces[0].id = id_of(1004);
  mesh.faces[3].id = id_of(1001);
  UvMap map;
  sync_uv_map(map, mesh);
  // The two end quads touch only through the middle ones, which are left out, so they cannot join.
  // Id 77 belongs to no face and must be ignored.
  const std::set<Uuid> ends{id_of(1004), id_of(1001), id_of(77)};
  const auto islands = compute_uv_islands(mesh, map, &ends, false);
  ASSERT_EQ(islands.size(), 2u);
  EXPECT_EQ(islands[0].seed_face_id, id_of(1001));
  EXPECT_EQ(islands[1].seed_face_id, id_of(1004));

  // A null set means the whole mesh, and the seed is the smallest id even though that face is
  // listed last.
  const auto whole = compute_uv_islands(mesh, map, nullptr, false);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].seed_face_id, id_of(1001));
  const std::set<Uuid> none{id_of(77)};
  EXPECT_TRUE(compute_uv_islands(mesh, map, &none, false).empty());
  // An empty set is not the same as null: it selects nothing.
  const std::set<Uuid> empty;
  EXPECT_TRUE(compute_uv_islands(mesh, map, &empty, false).empty());
}

TEST(UvTopology, NonManifoldEdgeJoinsAllItsFaces) {
  // The three triangles share the edge between indices 0 and 1. The second one runs it backwards,
  // so the direction of travel must not matter.
  const Mesh mesh = test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1}},
                                        {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
  UvMap map;
  sync_uv_map(map, mesh);
  EXPECT_EQ(island_sizes(compute_uv_islands(mesh, map, nullptr, false)), (std::vector<std::size_t>{3}));
}

// A row of quads 0..count-1 along x, each with its own uvs; a seam between
// quads `left` and `left + 1`, where the right side sits shifted by `offset`.
struct Strip {
  Mesh mesh;
  UvMap map;
};
// Writes coordinates but adds no key to seam_edges; a test that wants a marked seam inserts it. An
// offset of zero gives a continuous layout.
Strip strip(int count, int seam_after, Vector2 offset) {
  std::vector<Vector3> positions;
  for (int i = 0; i <= count; ++i) positions.push_back({static_cast<float>(i), 0, 0});
  for (int i = 0; i <= count; ++i) positions.push_back({static_cast<float>(i), 1, 0});
  std::vector<std::vector<int>> faces;
  std::vector<std::vector<Vector2>> uvs;
  for (int i = 0; i < count; ++i) {
    // The lower row has indices 0 to count and the upper row starts at count + 1. With count 2,
    // quad 1 is 1, 2, 5, 4.
    faces.push_back({i, i + 1, count + 2 + i, count + 1 + i});
    const Vector2 o = i > seam_after ? offset : Vector2{};
    const float x = static_cast<float>(i);
    uvs.push_back({Vector2{x, 0} + o, Vector2{x + 1, 0} + o, Vector2{x + 1, 1} + o, Vector2{x, 1} + o});
  }
  Strip s{test::numbered_mesh(positions, faces), {}};
  s.map = test::map_with(s.mesh, uvs);
  return s;
}

TEST(UvTopology, ClearSeamMovesTheSmallerIslandOntoTheLarger) {
  // Faces 0..1 (two faces) and 2..6 (five faces), the smaller one shifted.
  Strip s = strip(7, 1, {0, 0});
  for (int i = 2; i < 7; ++i) {
    for (Vector2& c : s.map.face_coordinates[s.mesh.faces[i].id]) c = c + Vector2{10, 3};
  }
  // A quarter turn takes (x, y) to (-y, x), so stitching has to find a rotation as well as a
  // shift.
  for (int i = 0; i < 2; ++i) {
    for (Vector2& c : s.map.face_coordinates[s.mesh.faces[i].id]) c = Vector2{-c.y, c.x};  // turned
  }
  // Corners 1 and 2 are the right side of face 1, which is the left side of face 2.
  const UvEdgeKey key = make_uv_edge_key(s.mesh.faces[1].vertex_ids[1], s.mesh.faces[1].vertex_ids[2]);
  s.map.seam_edges.insert(key);
  const auto large_before = s.map.face_coordinates[s.mesh.faces[4].id];
  ASSERT_TRUE(clear_uv_seams(s.map, {key}, s.mesh));
  EXPECT_FALSE(s.map.seam_edges.contains(key));
  // Exact equality, because the larger island must not be recomputed at all.
  EXPECT_EQ(s.map.face_coordinates[s.mesh.faces[4].id], large_before);
  // Stitched: one island again, the moved faces keep their shape.
  EXPECT_EQ(island_sizes(compute_uv_islands(s.mesh, s.map, nullptr, true)), (std::vector<std::size_t>{7}));
  const auto& f0 = s.map.face_coordinates[s.mesh.faces[0].id];
  // Face 0 began at (0, 0) to (1, 1). Following the larger island's shift of (10, 3) puts it at
  // (10, 3) to (11, 4), with a tolerance for the rotation.
  EXPECT_NEAR(f0[0].x, 10, 1e-4);
  EXPECT_NEAR(f0[0].y, 3, 1e-4);
  EXPECT_NEAR(f0[2].x, 11, 1e-4);
  EXPECT_NEAR(f0[2].y, 4, 1e-4);

  // Clearing again: sides agree, nothing marked, nothing moves.
  EXPECT_FALSE(clear_uv_seams(s.map, {key}, s.mesh));
}

TEST(UvTopology, ClearingAnUnmarkedEdgeStillStitchesAndEqualIslandsMoveTheLaterFace) {
  Strip s = strip(2, 0, {5, 5});
  const UvEdgeKey key = make_uv_edge_key(s.mesh.faces[0].vertex_ids[1], s.mesh.faces[0].vertex_ids[2]);
  const auto first_before = s.map.face_coordinates[s.mesh.faces[0].id];
  // No seam is marked, yet the call reports a change because the two sides lie (5, 5) apart.
  EXPECT_TRUE(clear_uv_seams(s.map, {key}, s.mesh));
  EXPECT_EQ(s.map.face_coordinates[s.mesh.faces[0].id], first_before);
  const auto& moved = s.map.face_coordinates[s.mesh.faces[1].id];
  // The corners on the edge take the other side's values exactly, here from (6, 5) to (1, 0). The
  // remaining corners go through the transform and may carry rounding.
  EXPECT_EQ(moved[0], (Vector2{1, 0}));
  EXPECT_EQ(moved[3], (Vector2{1, 1}));
  EXPECT_NEAR(moved[1].x, 2, 1e-5);
}

TEST(UvTopology, ZeroLengthSideMovesNoIslandButSnapsTheEdgeCorners) {
  Strip s = strip(2, 0, {5, 5});
  auto& right = s.map.face_coordinates[s.mesh.faces[1].id];
  right[0] = right[3] = {7, 7};  // the shared edge collapsed on the right side
  // Taken by value, since right refers into the map that the call changes. It holds (7, 5).
  const Vector2 far_corner = right[1];
  const UvEdgeKey key = make_uv_edge_key(s.mesh.faces[0].vertex_ids[1], s.mesh.faces[0].vertex_ids[2]);
  EXPECT_TRUE(clear_uv_seams(s.map, {key}, s.mesh));
  const auto& after = s.map.face_coordinates[s.mesh.faces[1].id];
  // A side of no length gives no direction or scale to align by, so the two edge corners are set
  // to the first quad's values and the far corner stays.
  EXPECT_EQ(after[0], (Vector2{1, 0}));
  EXPECT_EQ(after[3], (Vector2{1, 1}));
  EXPECT_EQ(after[1], far_corner);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
