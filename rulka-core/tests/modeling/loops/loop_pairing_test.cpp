/*
 * Checks how two vertex loops are joined into a band of faces. pair_ring_loops is tested for its
 * face count and corner order, and the search for the cheapest set of faces is compared with an
 * exhaustive one: ring_edge_face_candidates lists possible faces for the sides of loop a,
 * closing_choice and brute_force pick one per side, and the picks must agree index for index.
 * combination_cost is the measure that brute_force minimises. The last tests check the ordering
 * and cost helpers against hand-computed values.
 */
#include "rulka/core/modeling/loop_pairing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/closing_face_search.hpp"
#include "rulka/core/modeling/ring_pairing.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Runs counterclockwise seen from +z. The vertices get fresh ids on each call, so two circles
// share no vertex unless a test copies one.
std::vector<Vertex> circle(std::size_t n, float radius, float z, float phase) {
  std::vector<Vertex> loop;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = phase + 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
    loop.push_back({new_uuid(), {radius * std::cos(a), radius * std::sin(a), z}});
  }
  return loop;
}

// The combination cost, counted plainly over the chosen faces.
long combination_cost(std::span<const Face* const> faces, std::span<const Vertex> a, std::span<const Vertex> b) {
  EdgeKeyMap<long> uses;
  // The outline of b counts as one use of its sides, so one more use by a chosen face completes
  // them.
  for (std::size_t j = 0; j < b.size(); ++j) ++uses[make_edge_key(b[j].id, b[(j + 1) % b.size()].id)];
  for (const Face* face : faces) {
    for (const EdgeKey& key : next_face_edge_key(face->vertex_ids)) ++uses[key];
  }
  EdgeKeySet a_sides;
  for (std::size_t i = 0; i < a.size(); ++i) a_sides.insert(make_edge_key(a[i].id, a[(i + 1) % a.size()].id));
  long cost = 0;
  // Sides of a should be used once, other edges twice. An inner side that no face touches has
  // count 1 and adds |1 - 2| = 1; a spoke shared by two neighbours has count 2 and adds 0.
  for (const auto& [key, count] : uses) cost += std::labs(count - (a_sides.contains(key) ? 1 : 2));
  return cost;
}

// Every combination in order (side 0 first, candidate 1 before 2); the
// first of least cost.
std::vector<std::size_t> brute_force(std::span<const std::vector<Face>> candidates, std::span<const Vertex> a,
                                     std::span<const Vertex> b) {
  const std::size_t n = candidates.size();
  // Starts from the first candidate of each side, so no list may be empty. The work is the product
  // of the list sizes, which limits this to small loops.
  std::vector<std::size_t> pick(n, 0), best;
  long best_cost = std::numeric_limits<long>::max();
  while (true) {
    std::vector<const Face*> faces;
    for (std::size_t i = 0; i < n; ++i) faces.push_back(&candidates[i][pick[i]]);
    const long cost = combination_cost(faces, a, b);
    if (cost < best_cost) {
      best_cost = cost;
      best = pick;
    }
    // Counts up like an odometer, the last side turning fastest: lists of 2 and 3 give 00, 01, 02,
    // 10, 11, 12. Then the carry passes side 0, i is 0 and the loop ends.
    std::size_t i = n;
    while (i > 0 && pick[i - 1] + 1 >= candidates[i - 1].size()) pick[--i] = 0;
    if (i == 0) break;
    ++pick[i - 1];
  }
  return best;
}

// The shared search as pair_ring_loops calls it (B's outline fixed, A's
// sides the boundary), as an index into each side's candidates.
std::vector<std::size_t> closing_choice(std::span<const std::vector<Face>> candidates, std::span<const Vertex> a,
                                        std::span<const Vertex> b) {
  Face outline;
  for (const Vertex& v : b) outline.vertex_ids.push_back(v.id);
  EdgeKeySet boundary;
  for (std::size_t i = 0; i < a.size(); ++i) boundary.insert(make_edge_key(a[i].id, a[(i + 1) % a.size()].id));
  const ClosingFaceChoice choice = search_closing_face_combination(candidates, outline, boundary);
  std::vector<std::size_t> picks;
  for (std::size_t i = 0; i < choice.faces.size(); ++i) {
    // The search returns faces, so they are mapped back to indices by id. A face not found would
    // give the list's size, an index brute_force cannot produce.
    const auto found = std::ranges::find(candidates[i], choice.faces[i].id, &Face::id);
    picks.push_back(static_cast<std::size_t>(found - candidates[i].begin()));
  }
  return picks;
}

TEST(PairRingLoops, EqualLoopsZipIntoQuads) {
  ScopedSeededIds ids(11);
  const auto a = circle(4, 2, 0, 0), b = circle(4, 1, 0, 0);
  const auto faces = pair_ring_loops(a, b);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[3].vertex_ids, (std::vector<Uuid>{a[3].id, a[0].id, b[0].id, b[3].id}));
  EXPECT_TRUE(faces[0].uvs.empty());
  EXPECT_TRUE(pair_ring_loops(circle(2, 1, 0, 0), b).empty());
  EXPECT_TRUE(pair_ring_loops(a, circle(2, 1, 0, 0)).empty());
}

TEST(PairRingLoops, UnequalLoopsGiveOneFacePerOuterSide) {
  ScopedSeededIds ids(12);
  for (const auto& [na, nb] : {std::pair{4, 8}, {8, 4}, {6, 9}, {12, 5}, {500, 640}, {500, 380}}) {
    SCOPED_TRACE(std::to_string(na) + " x " + std::to_string(nb));
    const auto a = circle(static_cast<std::size_t>(na), 2, 0, 0.1f);
    const auto b = circle(static_cast<std::size_t>(nb), 1, 0, 0.3f);
    const auto faces = pair_ring_loops(a, b);
    ASSERT_EQ(faces.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(faces[i].vertex_ids[0], a[i].id);
      EXPECT_EQ(faces[i].vertex_ids[1], a[(i + 1) % a.size()].id);
    }
    // Concentric circles with more inner sides make a perfect band (with
    // fewer, some inner side serves two outer sides).
    std::vector<const Face*> chosen;
    for (const Face& f : faces) chosen.push_back(&f);
    if (na < nb) {
      EXPECT_EQ(combination_cost(chosen, a, b), 0);
    }
  }
}

TEST(PairRingLoops, SearchEqualsBruteForce) {
  ScopedSeededIds ids(13);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-0.35f, 0.35f);
  std::uniform_int_distribution<int> size(3, 8);
  int compared = 0;
  for (int round = 0; round < 80; ++round) {
    const auto na = static_cast<std::size_t>(size(random));
    auto nb = static_cast<std::size_t>(size(random));
    if (nb == na) ++nb;
    auto a = circle(na, 2, 0, jitter(random));
    auto b = circle(nb, 1, 0, jitter(random));
    for (Vertex& v : a) v.position += Vector3{jitter(random), jitter(random), jitter(random)};
    for (Vertex& v : b) v.position += Vector3{jitter(random), jitter(random), jitter(random)} * 2.0f;
    // The same candidates pair_ring_loops builds, rebuilt here with
    // random buckets so that chains overlap and tangle.
    std::vector<std::vector<std::size_t>> buckets(na);
    std::uniform_int_distribution<std::size_t> side(0, na - 1);
    for (std::size_t j = 0; j < nb; ++j) buckets[side(random)].push_back(j);
    for (std::size_t i = 0; i < na; ++i) {
      // An outer side gets at least one inner side to build on, and the random refill lets one
      // inner side appear in several buckets.
      if (buckets[i].empty()) buckets[i].push_back(std::uniform_int_distribution<std::size_t>(0, nb - 1)(random));
    }
    const auto candidates = ring_edge_face_candidates(a, buckets, b, 0, na);
    // brute_force reads entry 0 of each list, so a round with an empty one is left out.
    if (std::ranges::any_of(candidates, [](const auto& list) { return list.empty(); })) continue;
    ++compared;
    const auto chosen = closing_choice(candidates, a, b);
    EXPECT_EQ(chosen, brute_force(candidates, a, b)) << "round " << round;

    // This call makes its own buckets and may return nothing, so just the face count is checked.
    const auto faces = pair_ring_loops(a, b);
    if (faces.empty()) continue;
    ASSERT_EQ(faces.size(), na);
  }
  // Without this the test could pass with nearly all rounds skipped.
  EXPECT_GT(compared, 50);
}

TEST(PairRingLoops, SharedVerticesStillMatchBruteForce) {
  // Loops that share vertices make keys that several sides touch at once.
  ScopedSeededIds ids(14);
  auto a = circle(6, 2, 0, 0);
  auto b = circle(4, 1, 0, 0.2f);
  // Copies the id as well as the position, so sides of both loops meet in one vertex id.
  b[1] = a[3];
  std::vector<std::vector<std::size_t>> buckets{{0, 1}, {1}, {2, 3}, {3}, {0}, {2}};
  const auto candidates = ring_edge_face_candidates(a, buckets, b, 0, a.size());
  EXPECT_EQ(closing_choice(candidates, a, b), brute_force(candidates, a, b));
}

TEST(LoopEdgeOrder, SortsMidpointsAlongTheReferenceSide) {
  ScopedSeededIds ids(15);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Side midpoints along x: side 0 at -0.5, sides 1 and 2 both at 0.25,
  // side 3 not a number.
  std::vector<Vertex> loop{{new_uuid(), {-1, 0, 0}}, {new_uuid(), {0, 0, 0}},   {new_uuid(), {0.5f, 1, 0}},
                           {new_uuid(), {0, -1, 0}}, {new_uuid(), {nan, 0, 0}}, {new_uuid(), {1, 0, 0}}};
  // Side 1 has its midpoint at height 0.5 and side 2 at 0, yet they tie, because only the distance
  // along direction counts.
  const Vector3 start{0, 0, 0}, direction{1, 0, 0};
  EXPECT_TRUE(loop_edges_along_edge_less(loop, start, direction, 1, 0, 1));
  EXPECT_FALSE(loop_edges_along_edge_less(loop, start, direction, 1, 1, 2));
  EXPECT_FALSE(loop_edges_along_edge_less(loop, start, direction, 1, 2, 1));
  // A midpoint that is not a number sorts after real ones. Asking both ways shows that the order
  // stays consistent.
  EXPECT_TRUE(loop_edges_along_edge_less(loop, start, direction, 1, 1, 3));
  EXPECT_FALSE(loop_edges_along_edge_less(loop, start, direction, 1, 3, 1));
}

TEST(BridgeCosts, QuadCostAndAlignment) {
  ScopedSeededIds ids(16);
  const std::vector<Uuid> q{new_uuid(), new_uuid(), new_uuid(), new_uuid()};
  IdMap<Vector3> positions{{q[0], {0, 0, 0}}, {q[1], {1, 0, 0}}, {q[2], {1, 1, 0}}, {q[3], {0, 1, 0}}};
  // Sides q1-q2 and q3-q0 have squared length 1 each, which makes 2; on the line below the same
  // sides give 1 and 9.
  EXPECT_FLOAT_EQ(quad_bridge_cost(q, positions), 2.0f);
  // Swapping the last two corners makes the quad cross itself, and the penalty far outweighs the
  // lengths.
  EXPECT_GT(quad_bridge_cost(std::vector<Uuid>{q[0], q[1], q[3], q[2]}, positions), 1e8f);
  EXPECT_EQ(quad_bridge_cost(std::span(q).first(3), positions), std::numeric_limits<float>::max());
  IdMap<Vector3> line{{q[0], {0, 0, 0}}, {q[1], {1, 0, 0}}, {q[2], {2, 0, 0}}, {q[3], {3, 0, 0}}};
  EXPECT_FLOAT_EQ(quad_bridge_cost(q, line), 1.0f + 9.0f + 1e9f);

  const std::vector<Vector3> reference{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vector3> rotated{reference[2], reference[3], reference[0], reference[1]};
  EXPECT_EQ(align_loop_start(reference, rotated), reference);
  const std::vector<Vector3> same{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(align_loop_start(same, same), same);

  EXPECT_EQ(loop_alignment_cost({}, reference, 0, positions), 0.0f);
  EXPECT_FALSE(loop_alignment_cost(q, reference, 0, {}));
  EXPECT_FLOAT_EQ(*loop_alignment_cost(q, reference, 0, positions), 0.0f);
  // One step of offset puts the four corners a unit side away from their partners: 4 * 1 = 4.
  EXPECT_FLOAT_EQ(*loop_alignment_cost(q, reference, 1, positions), 4.0f);
  IdMap<Vector3> partial = positions;
  partial.erase(q[2]);
  EXPECT_FALSE(loop_alignment_cost(q, reference, 0, partial));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
