/*
 * Checks the small helpers that mesh code shares: turning indices into ids, thinning polylines,
 * intersecting id sets, and computing face normals and angles around a centre. Several change
 * their argument in place, so the tests start from filled containers and look at what is kept,
 * replaced or left alone. Fixed ids from id_of let results be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/shared_mesh_helpers.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

TEST(SharedMeshHelpers, IndexMappersReportOutOfRangeIndices) {
  const std::vector<Vertex> vertices{{id_of(1), {}}, {id_of(2), {}}, {id_of(3), {}}, {id_of(4), {}}};
  const std::vector<Uuid> ids{id_of(7), id_of(8), id_of(9)};

  // Ids come out in the order of the indices, not of the vertices: index 3 first gives id 4 first.
  const auto quad = map_quad_indices_to_vertex_ids({3, 2, 1, 0}, vertices);
  ASSERT_TRUE(quad);
  EXPECT_EQ((*quad)[0], id_of(4));
  EXPECT_EQ((*quad)[3], id_of(1));
  // Index 4 is one past the last of four vertices, the smallest index that must be refused.
  EXPECT_EQ(map_quad_indices_to_vertex_ids({0, 1, 2, 4}, vertices).error(), IndexError::out_of_range);

  const auto triangle = map_triangle_indices_to_ids({2, 0, 1}, ids);
  ASSERT_TRUE(triangle);
  EXPECT_EQ((*triangle)[0], id_of(9));
  EXPECT_EQ(map_triangle_indices_to_ids_vec({0, 3, 1}, ids).error(), IndexError::out_of_range);

  ScopedSeededIds seeded(5);
  const std::array<std::size_t, 2> pairs[] = {{0, 1}, {3, 2}};
  const auto edges = make_box_edges(vertices, pairs);
  ASSERT_TRUE(edges);
  ASSERT_EQ(edges->size(), 2u);
  // The pair {3, 2} keeps its direction; the ends are not sorted.
  EXPECT_EQ((*edges)[1].vertex_ids, (std::vector<Uuid>{id_of(4), id_of(3)}));
  EXPECT_EQ((*edges)[1].crease, 0.0f);
  EXPECT_NE((*edges)[0].id, (*edges)[1].id);
  // The first pair is valid, yet one bad index fails the whole call instead of returning a partial
  // list.
  const std::array<std::size_t, 2> bad[] = {{0, 1}, {9, 2}};
  EXPECT_FALSE(make_box_edges(vertices, bad));
}

TEST(SharedMeshHelpers, DedupComparesWithTheLastKeptPoint) {
  struct Case {
    std::vector<Vector3> in;
    std::vector<Vector3> out;
  };
  // In the first case 0.00006 is too near the kept 0 and goes. 0.00012 is just as near to that
  // dropped point but is measured from 0, so it stays; comparing neighbours instead would lose
  // both.
  const Case cases[] = {
      {{{0, 0, 0}, {0.00006f, 0, 0}, {0.00012f, 0, 0}}, {{0, 0, 0}, {0.00012f, 0, 0}}},
      {{{0, 0, 0}}, {{0, 0, 0}}},
      {{}, {}},
      // A closing point equal to the first is kept.
      {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<Vector3> points = c.in;
    dedup_polyline_points(points);
    EXPECT_EQ(points, c.out);
  }
}

TEST(SharedMeshHelpers, RetainIdsKeepsTheIntersection) {
  IdSet ids{id_of(1), id_of(2), id_of(3)};
  // Id 4 is only in the second set and must not be added.
  retain_ids_in_set(ids, IdSet{id_of(2), id_of(3), id_of(4)});
  EXPECT_EQ(ids, (IdSet{id_of(2), id_of(3)}));
  retain_ids_in_set(ids, IdSet{});
  EXPECT_TRUE(ids.empty());
}

TEST(SharedMeshHelpers, CollectFaceNormalsSkipsUnresolvedAndOverwrites) {
  const IdMap<Vector3> positions{
      {id_of(1), {0, 0, 0}}, {id_of(2), {1, 0, 0}}, {id_of(3), {0, 1, 0}}, {id_of(4), {2, 0, 0}}};
  std::vector<Face> faces(3);
  faces[0] = {id_of(10), {id_of(1), id_of(2), id_of(3)}, {}, {}, {}};
  faces[1] = {id_of(11), {id_of(1), id_of(2), id_of(99)}, {}, {}, {}};
  faces[2] = {id_of(12), {id_of(1), id_of(2), id_of(4)}, {}, {}, {}};  // collinear
  // Face 10 starts with a wrong normal to show it is replaced, face 11 with one that must survive
  // because its corner 99 has no position. Face 12 starts without an entry and must not gain one,
  // having no area.
  IdMap<Vector3> normals{{id_of(10), {5, 5, 5}}, {id_of(11), {1, 0, 0}}};
  collect_face_normals(faces, positions, normals);
  EXPECT_EQ(normals.at(id_of(10)), (Vector3{0, 0, 1}));
  EXPECT_EQ(normals.at(id_of(11)), (Vector3{1, 0, 0}));  // untouched
  EXPECT_FALSE(normals.contains(id_of(12)));
}

TEST(SharedMeshHelpers, AnglesAroundCentreKeepInputOrder) {
  const std::vector<Vertex> vertices{
      {id_of(1), {1, 0, 0}}, {id_of(2), {0, 1, 0}}, {id_of(3), {0, 0, 0}}, {id_of(4), {-1, -0.0f, 0}}};
  // The results are not sorted by angle: the third vertex, at the centre itself, gives 0 after the
  // second's quarter turn. The fourth lies opposite the first axis, where an angle may come out as
  // pi or -pi, and only its id is checked.
  const auto angles = vertex_angles_around_centre(vertices, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(angles.size(), 4u);
  EXPECT_EQ(angles[0], (VertexAngle{id_of(1), 0.0f}));
  EXPECT_FLOAT_EQ(angles[1].angle, kPi / 2);
  EXPECT_EQ(angles[2].angle, 0.0f);
  EXPECT_EQ(angles[3].vertex_id, id_of(4));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
