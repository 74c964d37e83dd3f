/*
 * Feeds the small list and lookup helpers hand-made ids and points, then checks two pieces of
 * geometry built on such data: moving vertices along directions and rounding a bevel. The cases
 * concentrate on what each helper does at its edges, such as lists of unequal length, missing ids
 * and repeated keys. The tests share no state, and expected values are small enough to work out by
 * hand.
 */
#include "rulka/core/modeling/list_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/bevel_profile.hpp"
#include "rulka/core/modeling/region_inset.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(ListHelpers, GatherZipAndLookups) {
  const std::vector<Vector2> points{{0, 0}, {1, 0}, {2, 0}};
  // The result follows the order of the indices, not of the points: index 2 comes first.
  EXPECT_EQ(gather_coords_by_index(std::vector<std::size_t>{2, 0}, points), (std::vector<Vector2>{{2, 0}, {0, 0}}));
  EXPECT_THROW(gather_coords_by_index(std::vector<std::size_t>{3}, points), std::out_of_range);

  const std::vector<Uuid> ids{test::id_of(1), test::id_of(2), test::id_of(3), test::id_of(4)};
  const auto zipped = zip_ids_with_coords(ids, points);
  // Pairing stops at the shorter list: of four ids and three points, the fourth id gets no entry.
  EXPECT_EQ(zipped.size(), 3u);
  EXPECT_EQ(zipped.at(test::id_of(3)), (Vector2{2, 0}));

  const std::vector<std::uint8_t> y{1};
  EXPECT_EQ(axis_subsets_by_mask(y, 1, 2), (std::vector<std::vector<std::uint8_t>>{{1}}));
  const std::vector<std::uint8_t> xyz{0, 1, 2};
  // The masks run from 1 up to but not including 8, and bit k picks entry k. Mask 3 (binary 011)
  // gives {0, 1} and mask 4 (100) gives {2}, which is why {2} comes after {0, 1}.
  EXPECT_EQ(axis_subsets_by_mask(xyz, 1, 8),
            (std::vector<std::vector<std::uint8_t>>{{0}, {1}, {0, 1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}}));

  const std::vector<Vertex> first{{test::id_of(1), {}}}, second{{test::id_of(2), {}}};
  // With the flag false the id set is ignored, so an empty set still keeps both vertices; with
  // true it filters the joined lists.
  EXPECT_EQ(collect_vertices_in_set(first, second, false, {}).size(), 2u);
  EXPECT_EQ(collect_vertices_in_set(first, second, true, {test::id_of(2)}), second);

  const IdMap<Vertex> table{{test::id_of(1), first[0]}};
  EXPECT_TRUE(collect_vertex_refs(std::vector<Uuid>{test::id_of(1)}, table));
  // One id missing from the table fails the whole lookup instead of shortening the result.
  EXPECT_FALSE(collect_vertex_refs(std::vector<Uuid>{test::id_of(1), test::id_of(2)}, table));

  // Both records use slot 7, and the later one wins.
  const std::vector<SlotIdPair> records{{ids[0], ids[1], 7}, {ids[2], ids[3], 7}};
  EXPECT_EQ(map_slots_to_id_pairs(records).at(7), (std::pair{ids[2], ids[3]}));

  IdMap<Vector3> lookup{{ids[0], {1, 1, 1}}};
  // An id already in the lookup has its position overwritten, where a plain map insert would keep
  // the old one.
  add_vertex_positions(lookup, std::vector<Vertex>{{ids[0], {2, 2, 2}}});
  EXPECT_EQ(lookup.at(ids[0]), (Vector3{2, 2, 2}));
  EXPECT_EQ(collect_vertex_positions(std::vector<Uuid>{ids[0]}, lookup), (std::vector<Vector3>{{2, 2, 2}}));
  EXPECT_EQ(ids_to_indices(std::vector<Uuid>{ids[1]}, {{ids[1], 5}}), (std::vector<std::size_t>{5}));
}

TEST(OffsetVertexPositions, MovesIdsWithPositionsOnly) {
  const IdMap<Vector3> positions{{test::id_of(1), {0, 0, 0}}};
  const IdMap<std::vector<Vector3>> directions{{test::id_of(1), {{1, 0, 0}, {0, 1, 0}}}};
  const auto moved =
      offset_vertex_positions(std::vector<Uuid>{test::id_of(1), test::id_of(2)}, positions, directions, 0.5f);
  // Id 2 has no position and is skipped. Id 1 moves by the plain sum of its directions times the
  // distance: (1, 1, 0) * 0.5, without scaling the sum to unit length first.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved.at(test::id_of(1)), (Vector3{0.5f, 0.5f, 0}));
}

TEST(BevelProfile, EndsKeepTheirIdsAndTheArcRounds) {
  const Vertex start{test::id_of(1), {1, 0, 0}};
  const Vertex end{test::id_of(2), {0, 1, 0}};
  // Four segments need five points, both ends included. The inner points bulge towards the corner
  // at the origin, the middle one lying near (0.29, 0.29).
  const auto profile = bevel_profile_vertices(start, end, {0, 0, 0}, 4);
  ASSERT_EQ(profile.size(), 5u);
  EXPECT_EQ(profile.front(), start);
  EXPECT_EQ(profile.back(), end);
  // Legs of equal length at a right angle: a quarter circle about (1, 1).
  for (std::size_t i = 1; i < 4; ++i) {
    const Vector3 p = profile[i].position;
    EXPECT_NEAR(std::hypot(p.x - 1.0f, p.y - 1.0f), 1.0f, 1e-5f);
  }
  // Zero segments still give the two ends.
  EXPECT_EQ(bevel_profile_vertices(start, end, {0, 0, 0}, 0).size(), 2u);
  // Opposite legs fall back to the straight blend.
  const Vector3 straight = bevel_arc_point({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 0.25f);
  // Legs pointing opposite ways have no corner to round, so the point is a linear blend: 1 + 0.25
  // * (-1 - 1) = 0.5.
  EXPECT_EQ(straight, (Vector3{0.5f, 0, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
