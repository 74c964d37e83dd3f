/*
 * Checks how the profile points that two bevel bands leave at one shared corner are joined into
 * single vertices, and how uvs are laid out on a circle. Each merge test fills a Fixture, then
 * hands its lookup and new vertices to the merge together with rebuilt and band faces. The merge
 * edits the faces and the new vertex list in place, so the tests inspect those as well as the
 * returned value, which is empty on failure.
 */
#include "rulka/core/bevel/chain_corner_merge.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rulka/core/bevel/bevel_band.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Vertex 1 is the shared corner of edges 1-2 and 1-3; ids 10.. are profile points.
struct Fixture {
  EdgeKeySet selected{make_edge_key(id_of(1), id_of(2)), make_edge_key(id_of(1), id_of(3))};
  IdMap<Vertex> lookup;
  std::vector<Vertex> new_vertices;
  Fixture() {
    // 10 and 11 coincide exactly, while 12 and 13 differ by 0.00001 in z, so pairing them needs a
    // tolerance. 14 is far from the rest and finds no partner.
    const std::pair<std::uint64_t, Vector3> points[] = {{1, {0, 0, 0}},
                                                        {2, {1, 0, 0}},
                                                        {3, {0, 1, 0}},
                                                        {10, {0.5f, 0.5f, 0}},
                                                        {11, {0.5f, 0.5f, 0}},
                                                        {12, {0.2f, 0.2f, 0}},
                                                        {13, {0.2f, 0.2f, 0.00001f}},
                                                        {14, {0.9f, 0.9f, 0}}};
    for (const auto& [n, p] : points) {
      lookup[id_of(n)] = {id_of(n), p};
      if (n >= 10) new_vertices.push_back({id_of(n), p});
    }
  }
};

// The id depends only on the corner count, so two faces of equal size would share one. The uvs
// stay empty, which lets a test tell whether the merge touched the face.
Face face_of(std::initializer_list<std::uint64_t> corners) {
  Face face;
  face.id = id_of(100 + corners.size());
  for (auto n : corners) face.vertex_ids.push_back(id_of(n));
  return face;
}

TEST(ChainCornerMerge, PairsProfilePointsByPosition) {
  Fixture f;
  // Two bands bring [10, 12] and [11, 13]: pairs (10, 11) and (12, 13).
  IdMap<std::vector<Uuid>> profiles{{id_of(1), {id_of(10), id_of(12), id_of(11), id_of(13)}}};
  std::vector<Face> rebuilt{face_of({2, 11, 13, 3})};
  std::vector<Face> band{face_of({10, 12, 14})};
  const auto merge = merge_chain_corner_profiles(f.selected, profiles, f.lookup, rebuilt, band, f.new_vertices);
  ASSERT_TRUE(merge);
  EXPECT_TRUE(merge->rewritten);
  EXPECT_EQ(merge->merged_corners, IdSet{id_of(1)});
  EXPECT_EQ(rebuilt[0].vertex_ids, (std::vector<Uuid>{id_of(2), id_of(10), id_of(12), id_of(3)}));
  EXPECT_EQ(rebuilt[0].uvs.size(), 4u);
  EXPECT_EQ(band[0].uvs.size(), 3u);  // rebuilt from the circle layout
  // Five new vertices went in; 11 and 13 were replaced by 10 and 12 and dropped.
  EXPECT_EQ(f.new_vertices.size(), 3u);
}

TEST(ChainCornerMerge, EqualIdsMergeWithoutRewriting) {
  Fixture f;
  IdMap<std::vector<Uuid>> profiles{{id_of(1), {id_of(10), id_of(12), id_of(10), id_of(12)}}};
  std::vector<Face> rebuilt{face_of({2, 10, 12})};
  std::vector<Face> band;
  const auto merge = merge_chain_corner_profiles(f.selected, profiles, f.lookup, rebuilt, band, f.new_vertices);
  ASSERT_TRUE(merge);
  EXPECT_FALSE(merge->rewritten);
  EXPECT_EQ(merge->merged_corners, IdSet{id_of(1)});
  EXPECT_TRUE(rebuilt[0].uvs.empty());  // untouched
}

TEST(ChainCornerMerge, LeavesUnpairedCornersAndFailsOnCollapsedFaces) {
  Fixture f;
  std::vector<Face> band;
  // An unpaired point: the corner is left alone.
  IdMap<std::vector<Uuid>> odd{{id_of(1), {id_of(10), id_of(12), id_of(11), id_of(14)}}};
  std::vector<Face> rebuilt{face_of({2, 11, 3})};
  // 10 pairs with 11, but 12 and 14 lie about 0.99 apart. One failed pair keeps the whole corner
  // unmerged, yet the call still succeeds.
  auto merge = merge_chain_corner_profiles(f.selected, odd, f.lookup, rebuilt, band, f.new_vertices);
  ASSERT_TRUE(merge);
  EXPECT_TRUE(merge->merged_corners.empty());
  // A triangle whose neighbouring corners merge collapses: failure.
  IdMap<std::vector<Uuid>> pairs{{id_of(1), {id_of(10), id_of(12), id_of(11), id_of(13)}}};
  // Replacing 11 by 10 gives 10, 10, 2, which has only two distinct corners.
  std::vector<Face> triangle{face_of({10, 11, 2})};
  EXPECT_FALSE(merge_chain_corner_profiles(f.selected, pairs, f.lookup, triangle, band, f.new_vertices));
  // A profile id without a vertex: failure.
  IdMap<std::vector<Uuid>> unknown{{id_of(1), {id_of(10), id_of(99)}}};
  EXPECT_FALSE(merge_chain_corner_profiles(f.selected, unknown, f.lookup, rebuilt, band, f.new_vertices));
}

TEST(CircleUvPoints, RunCounterClockwiseFromTheRight) {
  EXPECT_TRUE(circle_uv_points(0).empty());
  const auto four = circle_uv_points(4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[0].x, 1.0f);
  EXPECT_EQ(four[0].y, 0.5f);
  // The circle has centre (0.5, 0.5) and radius 0.5, so a quarter turn lands on (0.5, 1). The
  // tolerance absorbs the rounding of sine and cosine there.
  EXPECT_NEAR(four[1].x, 0.5f, 1e-6f);
  EXPECT_NEAR(four[1].y, 1.0f, 1e-6f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
