/*
 * Calls the small steps that larger mesh operations can be built from, one at a time, on hand-made
 * ids, edges and faces. Numbered ids from `id_of` let keys and expected lists be written out
 * directly, and one constant position table serves several tests. Much of the input is odd on
 * purpose: edges without two ends, vertices without positions, indices past a list. The usual
 * answer to it is an empty result, but some steps give a definite answer instead, and those cases
 * are pinned too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "rulka/core/topology/element_lookups.hpp"
#include "rulka/core/topology/element_predicates.hpp"
#include "rulka/core/topology/face_builders.hpp"
#include "rulka/core/topology/face_cursor.hpp"
#include "rulka/core/topology/face_folds.hpp"
#include "rulka/core/topology/seam_steps.hpp"
#include "rulka/core/topology/uv_edge_keys.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Ids 1 to 4 are the unit square in z = 0, counter-clockwise seen from +z. Id 5 lies on the line
// through 1 and 2, which makes 1, 2, 5 a triangle without area. Ids left out, such as 9 and 99,
// act as vertices with no position.
const IdMap<Vector3> kPositions{
    {id_of(1), {0, 0, 0}}, {id_of(2), {1, 0, 0}}, {id_of(3), {1, 1, 0}}, {id_of(4), {0, 1, 0}}, {id_of(5), {2, 0, 0}}};

// The first two ids of `three` would pass these checks as an edge of their own, so code that read
// just those two and ignored the count would fail here.
TEST(ElementPredicates, PassOverEdgesThatAreNotTwoEnded) {
  const Edge three{id_of(10), {id_of(1), id_of(2), id_of(3)}, 0};
  const Edge two{id_of(11), {id_of(1), id_of(2)}, 0};
  const IdSet all{id_of(1), id_of(2), id_of(3)};
  const EdgeKeyMap<std::uint64_t> uses{{make_edge_key(id_of(1), id_of(2)), 1}};
  EXPECT_FALSE(edge_within_vertex_set(three, all));
  EXPECT_FALSE(is_single_use_edge(three, uses));
  EXPECT_FALSE(edge_on_axis_plane(three, kPositions, 1, 0));
  EXPECT_TRUE(selected_edge_keys(std::vector<Edge>{three}, {id_of(10)}).empty());
  EXPECT_TRUE(edge_within_vertex_set(two, all));
  EXPECT_TRUE(is_single_use_edge(two, uses));
  // Both ends have y = 0: a plane at 0.0009 still counts as touching, one at 0.001 no longer does.
  // On axis 0 the ends are at 0 and 1, and one end on the plane is not enough.
  EXPECT_TRUE(edge_on_axis_plane(two, kPositions, 1, 0.0009f));
  EXPECT_FALSE(edge_on_axis_plane(two, kPositions, 1, 0.001f));
  EXPECT_FALSE(edge_on_axis_plane(two, kPositions, 0, 0));
  EXPECT_EQ(selected_edge_keys(std::vector<Edge>{two}, {id_of(11)}),
            (std::vector<EdgeKey>{make_edge_key(id_of(1), id_of(2))}));
}

TEST(CreaseNeighbourPosition, BoundaryOrCreaseMakesASharpNeighbour) {
  const EdgeKey key = make_edge_key(id_of(1), id_of(2));
  const EdgeFaceLists interior{{key, {id_of(20), id_of(21)}}};
  const EdgeFaceLists boundary{{key, {id_of(20)}}};
  const EdgeKeyMap<float> none, creased{{key, 0.4f}}, nan{{key, NAN}};
  // Two faces and no crease: the edge is smooth and gives no neighbour.
  EXPECT_FALSE(crease_neighbour_position(id_of(1), kPositions, interior, none, key));
  EXPECT_EQ(crease_neighbour_position(id_of(1), kPositions, boundary, none, key)->sharpness, 1.0f);
  EXPECT_EQ(crease_neighbour_position(id_of(1), kPositions, interior, creased, key)->sharpness, 0.4f);
  // An edge with one face has sharpness 1 even when its crease says 0.4.
  EXPECT_EQ(crease_neighbour_position(id_of(1), kPositions, boundary, creased, key)->sharpness, 1.0f);
  // A NaN crease counts as no crease and must not reach the result as a sharpness.
  EXPECT_FALSE(crease_neighbour_position(id_of(1), kPositions, interior, nan, key));
  // The position is that of the edge's other end, so asking from id 2 gives id 1's. Id 3 is on
  // neither end and gets nothing.
  EXPECT_EQ(crease_neighbour_position(id_of(2), kPositions, boundary, none, key)->position, (Vector3{0, 0, 0}));
  EXPECT_FALSE(crease_neighbour_position(id_of(3), kPositions, boundary, none, key));
  EXPECT_EQ(boundary_neighbour_position(boundary, id_of(1), kPositions, key), (Vector3{1, 0, 0}));
  EXPECT_FALSE(boundary_neighbour_position(interior, id_of(1), kPositions, key));
}

TEST(PositionLookups, NeverReadPastTheirLists) {
  const std::vector<Uuid> quad{id_of(1), id_of(2), id_of(3), id_of(4)};
  const std::optional<Vector3> p0 = Vector3{0, 0, 0};
  // Four corners make two fan triangles, at 1 and 2; index 3 would need a corner after the last.
  EXPECT_TRUE(fan_triangle_positions(p0, kPositions, quad, 1));
  EXPECT_TRUE(fan_triangle_positions(p0, kPositions, quad, 2));
  EXPECT_FALSE(fan_triangle_positions(p0, kPositions, quad, 3));
  EXPECT_FALSE(fan_triangle_positions(std::nullopt, kPositions, quad, 1));
  const std::vector<Uuid> line{id_of(1), id_of(2), id_of(5)};
  // All three positions exist here, but they lie on one line, so the triangle is refused for
  // having no area.
  EXPECT_FALSE(fan_triangle_positions(p0, kPositions, line, 1));

  EXPECT_FALSE(edge_endpoints_lookup(Edge{id_of(1), {id_of(1)}, 0}, kPositions));
  EXPECT_FALSE(edge_endpoints_lookup(Edge{id_of(1), {}, 0}, kPositions));
  const auto ends = edge_endpoints_lookup(Edge{id_of(1), {id_of(2), id_of(3)}, 0.5f}, kPositions);
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->second, (Vector3{1, 1, 0}));

  const std::vector<Uuid> listed{id_of(9), id_of(2), id_of(5)};
  // Id 9 has no position and is passed over rather than ending the search. Id 2 is 0.0005 away and
  // matches; a point at x = 1.5 is 0.5 from both placed vertices and matches neither.
  EXPECT_EQ(find_coincident_listed_vertex(listed, kPositions, Vertex{id_of(0), {1.0005f, 0, 0}})->id, id_of(2));
  EXPECT_FALSE(find_coincident_listed_vertex(listed, kPositions, Vertex{id_of(0), {1.5f, 0, 0}}));

  Face face;
  face.vertex_ids = quad;
  face.material_id = id_of(30);
  const EdgeKeyMap<std::uint64_t> uses{{make_edge_key(id_of(2), id_of(3)), 1}, {make_edge_key(id_of(3), id_of(4)), 2}};
  // Corner 1 starts the side from id 2 to id 3, which is used once and so is open; the result
  // keeps the face's direction and its material. The side at corner 2 is used twice, and corner 4
  // does not exist.
  EXPECT_EQ(ordered_edge_key_lookup(face, uses, 1, id_of(2)), (OpenSide{id_of(2), id_of(3), id_of(30)}));
  EXPECT_FALSE(ordered_edge_key_lookup(face, uses, 2, id_of(3)));
  EXPECT_FALSE(ordered_edge_key_lookup(face, uses, 4, id_of(2)));
}

TEST(FaceBuilders, RefuseIndicesOutsideTheirLists) {
  const std::vector<Uuid> a{id_of(1), id_of(2), id_of(3)}, b{id_of(4), id_of(5), id_of(6)};
  const auto sides = cylinder_side_faces(a, b, 3, 0, 3);
  ASSERT_EQ(sides.size(), 3u);
  // The last side wraps to the start of both rings: a[2], a[0], b[0], b[2].
  EXPECT_EQ(sides[2].vertex_ids, (std::vector<Uuid>{id_of(3), id_of(1), id_of(4), id_of(6)}));
  // A range running to 9 is cut off at the 3 segments, leaving 1 and 2.
  EXPECT_EQ(cylinder_side_faces(a, b, 3, 1, 9).size(), 2u);
  // With a single id in the second ring, no segment has both of its corners there.
  EXPECT_TRUE(cylinder_side_faces(a, std::vector<Uuid>{id_of(4)}, 3, 0, 3).empty());

  const std::vector<Vertex> box{{id_of(1), {}}, {id_of(2), {}}, {id_of(3), {}}, {id_of(4), {}}};
  // The second row names index 4 in a list of four vertices; that row is dropped and the first
  // still gives its face.
  const std::vector<std::array<std::size_t, 4>> rows{{0, 1, 2, 3}, {0, 1, 2, 4}};
  const auto faces = box_faces_from_table(rows, box);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].uvs.size(), 4u);
}

TEST(UvEdgeKeys, RegionBoundaryAndDiscontinuities) {
  const EdgeKey k1 = make_edge_key(id_of(1), id_of(2)), k2 = make_edge_key(id_of(2), id_of(3)),
                k3 = make_edge_key(id_of(3), id_of(4));
  const std::map<EdgeKey, std::vector<Uuid>> edge_faces{
      {k1, {id_of(20), id_of(21)}}, {k2, {id_of(20), id_of(22)}}, {k3, {id_of(22)}}};
  // k1 has both faces inside the region and k3 has none there; k2 lies between face 20 inside and
  // face 22 outside, so it is the border.
  EXPECT_EQ(region_boundary_edge_keys(edge_faces, {id_of(20), id_of(21)}), (std::vector<EdgeKey>{k2}));
  const std::map<EdgeKey, std::vector<SideUvs>> uvs{{k1, {{{0.5f, 0.5f}, {0, 0}}, {{0.5f, 0.50011f}, {0, 0}}}},
                                                    {k2, {{{0.5f, 0.5f}, {0, 0}}, {{0.5f, 0.50001f}, {0, 0}}}},
                                                    {k3, {{{0, 0}, {1, 1}}}}};
  // The two sides of k1 differ by 0.00011 in one coordinate and count as split; those of k2 differ
  // by 0.00001 and do not. k3 has one side and nothing to compare it with.
  EXPECT_EQ(uv_discontinuous_edge_keys(uvs), (std::vector<EdgeKey>{k1}));

  Face own;
  own.id = id_of(1);
  own.vertex_ids = {id_of(1), id_of(2), id_of(3)};
  own.uvs = {{1, 1}, {2, 2}, {3, 3}};
  Face bare = own;
  bare.id = id_of(2);
  bare.uvs.clear();
  bare.vertex_ids.push_back(id_of(4));
  // A face with a uv for each corner keeps its own; the one without gets a generated layout sized
  // to its four corners.
  const auto coordinates = uv_map_face_coordinates(std::vector<Face>{own, bare});
  EXPECT_EQ(coordinates[0].second, own.uvs);
  ASSERT_EQ(coordinates[1].second.size(), 4u);
  EXPECT_NEAR(coordinates[1].second[0].x, 0.5f, 1e-6f);  // the layout starts at the bottom
  EXPECT_NEAR(coordinates[1].second[0].y, 0.0f, 1e-6f);
}

TEST(NextSelectedFaceWithUvs, SkipsFacesWithoutOneUvPerCorner) {
  std::vector<Face> faces(4);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    faces[i].id = id_of(i + 1);
    faces[i].vertex_ids = {id_of(10), id_of(11), id_of(12)};
    faces[i].uvs = {{0, 0}, {1, 0}, {0, 1}};
  }
  faces[1].uvs.clear();
  FaceCursor cursor{faces};
  const std::set<Uuid> selected{id_of(2), id_of(3), id_of(4)};
  // The cursor keeps its place between calls, so their order matters: the first passes face 0 (not
  // selected) and face 1 (selected, no uvs). The pointers lead into `faces`, which must not be
  // resized meanwhile.
  EXPECT_EQ(next_selected_face_with_uvs(cursor, selected), &faces[2]);
  EXPECT_EQ(next_selected_face_with_uvs(cursor, selected), &faces[3]);
  EXPECT_EQ(next_selected_face_with_uvs(cursor, selected), nullptr);
  // A new cursor is needed, since the used one would return null whatever the selection.
  FaceCursor fresh{faces};
  EXPECT_EQ(next_selected_face_with_uvs(fresh, {}), nullptr);
}

TEST(SeamSteps, FaceNormalsAndSharpEdges) {
  Face triangle;
  triangle.id = id_of(1);
  triangle.vertex_ids = {id_of(1), id_of(2), id_of(5)};
  EXPECT_FALSE(face_normal_entry(triangle, kPositions));
  Face quad = triangle;
  quad.vertex_ids = {id_of(1), id_of(2), id_of(3), id_of(99)};
  // Id 99 has no position, yet the face still gets the normal of its placed corners.
  EXPECT_EQ(face_normal_entry(quad, kPositions), (std::pair{id_of(1), Vector3{0, 0, 1}}));

  const EdgeKey key = make_edge_key(id_of(1), id_of(2));
  const std::map<Uuid, Vector3> normals{{id_of(20), {0, 0, 1}}, {id_of(21), {0, 0, 1}}, {id_of(22), {1, 0, 0}}};
  const std::vector<Uuid> open{id_of(20)}, flat{id_of(20), id_of(21)}, right{id_of(20), id_of(22)},
      unknown{id_of(20), id_of(23)};
  // An edge with one face, or with a face whose normal is unknown, is returned even at a threshold
  // of 3 radians.
  EXPECT_EQ(sharp_or_open_edge_key(key, open, normals, 3.0f), key);
  EXPECT_EQ(sharp_or_open_edge_key(key, unknown, normals, 3.0f), key);
  EXPECT_FALSE(sharp_or_open_edge_key(key, flat, normals, 0.01f));
  // Reaching the threshold is enough: parallel normals have angle 0 and pass at 0. The normals of
  // 20 and 22 are 90 degrees apart, so they pass at 60 and fail at 120.
  EXPECT_EQ(sharp_or_open_edge_key(key, flat, normals, 0.0f), key);
  EXPECT_EQ(sharp_or_open_edge_key(key, right, normals, 60 * 0.017453292f), key);
  EXPECT_FALSE(sharp_or_open_edge_key(key, right, normals, 120 * 0.017453292f));

  const auto cut = [](std::span<const Vector3> corners) { return std::optional<std::size_t>(corners.size()); };
  EXPECT_EQ(face_cut_entry(quad, kPositions, cut), std::nullopt);
  quad.vertex_ids.back() = id_of(4);
  EXPECT_EQ(face_cut_entry(quad, kPositions, cut), std::optional<std::size_t>(4));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
