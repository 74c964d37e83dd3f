/*
 * Checks the steps that join an outer and an inner ring of vertices with faces: plain
 * index-by-index quads, sorting inner sides along an outer side, chaining neighbouring sides into
 * a run of vertices, and building candidate faces from such runs. Inner sides are named by the
 * index of their first vertex, and indices wrap at the ring's end.
 */
#include "rulka/core/modeling/ring_pairing.hpp"

#include <gtest/gtest.h>

#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Ids count up from first_id, so loops used together need ranges that do not overlap.
std::vector<Vertex> loop(std::uint64_t first_id, std::initializer_list<Vector3> points) {
  std::vector<Vertex> vertices;
  std::uint64_t id = first_id;
  for (const Vector3& p : points) vertices.push_back({test::id_of(id++), p});
  return vertices;
}

// Both rings run the same way round and corner k of one lies beside corner k of the other.
// Index-by-index quads would be twisted without that.
const std::vector<Vertex> kOuter = loop(1, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
const std::vector<Vertex> kInner = loop(11, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});

TEST(ZipRingQuads, OneQuadPerIndexWrappingAtTheEnd) {
  const auto quads = zip_ring_quads(kOuter, kInner, 0, 4);
  ASSERT_EQ(quads.size(), 4u);
  // Quad k takes outer k and k + 1, then inner k + 1 and k. For k = 3 the next index wraps to 0.
  EXPECT_EQ(quads[3].vertex_ids, (std::vector<Uuid>{kOuter[3].id, kOuter[0].id, kInner[0].id, kInner[3].id}));
  for (const Face& quad : quads) {
    EXPECT_TRUE(quad.uvs.empty());
    EXPECT_FALSE(quad.material_id);
    EXPECT_FALSE(quad.paint_grid);
  }
}

TEST(SortBucketAlongOuterEdge, OrdersByMidpointFraction) {
  // Inner sides whose midpoints fall at 0.8, 0.1 and 0.5 of the outer side.
  const auto inner = loop(21, {{1.6f, 1, 0}, {1.6f, 2, 0}, {0.2f, 1, 0}, {0.2f, 2, 0}, {1.0f, 1, 0}, {1.0f, 2, 0}});
  // Side 0 has its midpoint at x = 1.6, and 1.6 / 2 = 0.8.
  std::vector<std::size_t> bucket{0, 2, 4};
  sort_bucket_along_outer_edge(bucket, inner, {0, 0, 0}, {2, 0, 0});
  EXPECT_EQ(bucket, (std::vector<std::size_t>{2, 4, 0}));
  // An outer side shorter than 1e-3 divides by 1e-6; equal keys keep order.
  std::vector<std::size_t> ties{4, 0, 2};
  // The last argument is the side's vector, not its far end. It points along z, where the inner
  // sides have no extent, so all keys are 0.
  sort_bucket_along_outer_edge(ties, inner, {0, 5, 0}, {0, 0, 1e-4f});
  EXPECT_EQ(ties, (std::vector<std::size_t>{4, 0, 2}));
}

TEST(ChainRingEdgeIndices, ExtendsAtEitherEnd) {
  const std::vector<std::size_t> a{3, 4}, b{4, 3}, c{7, 0}, d{2};
  EXPECT_EQ(chain_ring_edge_indices(a, 8), (std::vector<std::size_t>{3, 4, 5}));
  // Side 3 ends where side 4 starts, so it is joined at the front.
  EXPECT_EQ(chain_ring_edge_indices(b, 8), (std::vector<std::size_t>{3, 4, 5}));
  // Side 7 ends at vertex 0, so the run crosses the end of the ring.
  EXPECT_EQ(chain_ring_edge_indices(c, 8), (std::vector<std::size_t>{7, 0, 1}));
  EXPECT_EQ(chain_ring_edge_indices(d, 8), (std::vector<std::size_t>{2, 3}));
}

TEST(RingEdgeFaceCandidates, ChainsGiveOneOrTwoFaces) {
  const std::vector<std::vector<std::size_t>> buckets{{}, {1}, {}, {}};
  const auto candidates = ring_edge_face_candidates(kOuter, buckets, kInner, 0, 4);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_TRUE(candidates[0].empty());
  ASSERT_EQ(candidates[1].size(), 2u);
  const Uuid p = kInner[1].id, q = kInner[2].id;
  EXPECT_EQ(candidates[1][0].vertex_ids, (std::vector<Uuid>{kOuter[1].id, kOuter[2].id, q, p}));
  // The second candidate takes the inner run backwards, so both directions are on offer.
  EXPECT_EQ(candidates[1][1].vertex_ids, (std::vector<Uuid>{kOuter[1].id, kOuter[2].id, p, q}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
