/*
 * Checks the building blocks of a bevel: the curved profile between two end points, the points set
 * along an edge, the winding of a new face, the splicing of new vertices into neighbouring faces,
 * and the lookup of a record at a vertex. Each test stands alone and passes its own small maps and
 * lists, which some helpers fill or change in place, so the order of calls within a test matters.
 */
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

float length(Vector3 v) { return std::sqrt(dot(v, v)); }

TEST(BevelProfilePoints, KeepsTheEndIdsAndMakesNewInnerPoints) {
  ScopedSeededIds ids(3);
  const Vertex start{id_of(1), {1, 0, 0}};
  const Vertex end{id_of(2), {0, 1, 0}};
  const Vertex corner{id_of(3), {0, 0, 0}};
  for (const std::uint64_t segments : {0u, 1u}) {
    const auto profile = bevel_profile_points(start, end, corner, {}, segments);
    ASSERT_EQ(profile.size(), 2u);
    EXPECT_EQ(profile[0], start);
    EXPECT_EQ(profile[1], end);
  }
  // Four segments need five points; 0 and 1 both leave just the two ends.
  const auto four = bevel_profile_points(start, end, corner, {}, 4);
  ASSERT_EQ(four.size(), 5u);
  EXPECT_EQ(four.front(), start);
  EXPECT_EQ(four.back(), end);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NE(four[i].id, start.id);
}

TEST(BevelProfilePoints, RightAngleMiddleLiesOnTheTangentQuarterCircle) {
  ScopedSeededIds ids(3);
  const float r = 0.5f;
  const auto profile = bevel_profile_points({id_of(1), {r, 0, 0}}, {id_of(2), {0, r, 0}}, {id_of(3), {}}, {}, 2);
  ASSERT_EQ(profile.size(), 3u);
  // The circle that touches both legs has its centre at (r, r) and radius r, so its nearest point
  // to the corner lies r x sqrt(2) - r away, about 0.207 for r = 0.5.
  EXPECT_NEAR(length(profile[1].position), r * (std::sqrt(2.0f) - 1.0f), 1e-5f);
  // The axis moves the bend into the plane halfway between the ends' heights.
  const auto lifted = bevel_profile_points({id_of(1), {r, 0, 1}}, {id_of(2), {0, r, 3}}, {id_of(3), {}}, {0, 0, 10}, 2);
  EXPECT_NEAR(lifted[1].position.z, 2.0f, 1e-5f);
  // Opposite legs bend nowhere: straight interpolation.
  const auto straight = bevel_profile_points({id_of(1), {1, 0, 0}}, {id_of(2), {-1, 0, 0}}, {id_of(3), {}}, {}, 2);
  EXPECT_NEAR(length(straight[1].position), 0.0f, 1e-6f);
}

TEST(BevelEdgeOffsetPoint, ClampsReusesAndMeasuresFromTheKeysFirstVertex) {
  ScopedSeededIds ids(5);
  const Vertex a{id_of(1), {0, 0, 0}};
  const Vertex b{id_of(2), {2, 0, 0}};
  EdgeSplitCache cache;
  IdMap<Vertex> map;
  std::vector<Vertex> added;
  EXPECT_FALSE(bevel_edge_offset_point(a, b, 0.0f, cache, map, added));
  EXPECT_FALSE(bevel_edge_offset_point(a, {id_of(3), {0.0001f, 0, 0}}, 1.0f, cache, map, added));
  // The offset 5 exceeds the edge of length 2 and is cut to 0.45 of it, x = 0.9; measured from b
  // the same limit lands at 2 - 0.9 = 1.1.
  const auto far = bevel_edge_offset_point(a, b, 5.0f, cache, map, added);
  ASSERT_TRUE(far);
  EXPECT_FLOAT_EQ(map.at(*far).position.x, 0.9f);
  const auto again = bevel_edge_offset_point(a, b, 5.0f, cache, map, added);
  EXPECT_EQ(again, far);
  EXPECT_EQ(added.size(), 1u);
  const auto other_end = bevel_edge_offset_point(b, a, 5.0f, cache, map, added);
  ASSERT_TRUE(other_end);
  EXPECT_NE(*other_end, *far);
  EXPECT_FLOAT_EQ(map.at(*other_end).position.x, 1.1f);
  // Both directions share one entry list, and t counts from the key's first vertex. That is what
  // keeps the two points apart: from their own ends both would be 0.45.
  const auto& entries = cache.at(make_edge_key(a.id, b.id));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NEAR(entries[0].t, 0.45f, 1e-6f);
  EXPECT_NEAR(entries[1].t, 0.55f, 1e-6f);
}

TEST(FaceWoundAwayFromPoint, RefusesBadIdsAndTurnsAway) {
  ScopedSeededIds ids(7);
  IdMap<Vertex> map;
  for (std::uint64_t n = 1; n <= 3; ++n) map[id_of(n)] = {id_of(n), {n == 2 ? 1.0f : 0.0f, n == 3 ? 1.0f : 0.0f, 0}};
  const Vector3 above{0, 0, 1};
  EXPECT_FALSE(face_wound_away_from_point(std::vector{id_of(1), id_of(2)}, map, above));
  EXPECT_FALSE(face_wound_away_from_point(std::vector{id_of(1), id_of(2), id_of(1)}, map, above));
  EXPECT_FALSE(face_wound_away_from_point(std::vector{id_of(1), id_of(2), id_of(9)}, map, above));
  const auto face = face_wound_away_from_point(std::vector{id_of(1), id_of(2), id_of(3)}, map, above);
  ASSERT_TRUE(face);
  // In the order 1, 2, 3 the normal points up along z, towards the given point, so the order is
  // turned round.
  EXPECT_EQ(face->vertex_ids, (std::vector<Uuid>{id_of(3), id_of(2), id_of(1)}));
  EXPECT_TRUE(face->uvs.empty());
  EXPECT_FALSE(face->material_id);
}

TEST(SpliceEdgeVerticesIntoFaces, InsertsIntoTheFirstOwnerWithInterpolatedUvs) {
  std::vector<Face> faces{
      {id_of(10), {id_of(1), id_of(2), id_of(3)}, {}, {{0, 0}, {1, 0}, {0, 1}}, {}},
      {id_of(11), {id_of(2), id_of(1), id_of(4)}, {}, {}, {}},
  };
  // All positions are zero, so the UV steps of a third come from the count of chain points and not
  // from lengths.
  const std::vector<Vertex> chain{{id_of(2), {}}, {id_of(5), {}}, {id_of(6), {}}, {id_of(1), {}}};
  const auto before = faces;
  splice_edge_vertices_into_faces(std::span(chain).first(2), faces);
  EXPECT_EQ(faces, before);
  splice_edge_vertices_into_faces(chain, faces);
  // Face 10 walks 1 -> 2, the chain's end to its start: the inner ids go in
  // reversed, with UVs a third and two thirds along the side.
  EXPECT_EQ(faces[0].vertex_ids, (std::vector<Uuid>{id_of(1), id_of(6), id_of(5), id_of(2), id_of(3)}));
  ASSERT_EQ(faces[0].uvs.size(), 5u);
  EXPECT_NEAR(faces[0].uvs[1].x, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(faces[0].uvs[2].x, 2.0f / 3.0f, 1e-6f);
  // Face 11 has the same side but comes second, so it stays as it was.
  EXPECT_EQ(faces[1], before[1]);
}

struct Pair {
  Uuid first;
  Uuid second;
};

TEST(BevelRecordAtVertex, FirstMatchInKeyOrder) {
  EdgeKeyMap<std::vector<Pair>> records;
  const EdgeKey k1{id_of(1), id_of(2)};
  const EdgeKey k2{id_of(2), id_of(3)};
  records[k1] = {{id_of(1), id_of(2)}};
  records[k2] = {{id_of(3), id_of(2)}};
  // Both records touch vertex 2; this order puts k2 first, so its record is found, although k1 was
  // stored first.
  const std::vector<EdgeKey> order{k2, k1};
  const auto* found = bevel_record_at_vertex<Pair>(
      order, records, id_of(2), [](const Pair& p) { return p.first; }, [](const Pair& p) { return p.second; });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->first, id_of(3));
  EXPECT_EQ(
      bevel_record_at_vertex<Pair>(
          order, records, id_of(7), [](const Pair& p) { return p.first; }, [](const Pair& p) { return p.second; }),
      nullptr);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
