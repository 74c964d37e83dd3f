#include <gtest/gtest.h>

#include <random>

#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/closing_face_search.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

Face face_of(std::vector<std::uint64_t> corners) {
  Face face;
  for (const auto n : corners) face.vertex_ids.push_back(id_of(n));
  return face;
}

// Every combination in depth-first order, the first of the lowest score.
void exhaustive(std::span<const std::vector<Face>> slots, std::size_t depth, std::vector<Face>& current,
                const Face& fixed, const EdgeKeySet& boundary, ClosingFaceChoice& best) {
  if (depth == slots.size()) {
    const std::size_t score = closing_face_score(current, fixed, boundary);
    if (score < best.score) best = {current, score};
    return;
  }
  for (const Face& candidate : slots[depth]) {
    current.push_back(candidate);
    exhaustive(slots, depth + 1, current, fixed, boundary, best);
    current.pop_back();
  }
}

// Both strategies: the dynamic programme (default cap), the programme with a
// cap so small that tangled slots fall back to the bounded search, and the
// bounded search alone.
TEST(ClosingFaceSearch, AgreesWithExhaustiveSearchOnSmallRandomRings) {
  std::mt19937 random(2101);
  for (const std::size_t max_states : {kClosingSearchMaxStates, std::size_t{4}, std::size_t{0}}) {
    SCOPED_TRACE(max_states);
    for (int round = 0; round < 300; ++round) {
      const std::uint64_t corners = 3 + random() % 6;
      std::vector<std::vector<Face>> slots(1 + random() % 6);
      for (auto& slot : slots) {
        const std::size_t count = 1 + random() % (slots.size() < 5 ? 4 : 3);
        for (std::size_t c = 0; c < count; ++c) {
          std::vector<std::uint64_t> ids;
          const std::size_t n = 1 + random() % 4;
          for (std::size_t k = 0; k < n; ++k) ids.push_back(random() % corners);
          slot.push_back(face_of(ids));
        }
      }
      const Face fixed = face_of({0, 1, 2});
      EdgeKeySet boundary;
      for (std::uint64_t i = 0; i + 1 < corners; i += 2) boundary.insert(make_edge_key(id_of(i), id_of(i + 1)));
      ClosingFaceChoice expected;
      std::vector<Face> current;
      exhaustive(slots, 0, current, fixed, boundary, expected);
      const ClosingFaceChoice found = search_closing_face_combination(slots, fixed, boundary, max_states);
      ASSERT_EQ(found.score, expected.score) << round;
      ASSERT_EQ(found.faces, expected.faces) << round;
    }
  }
}

// Rings as loop pairing builds them (a band between A of n corners and B of
// about 1.5 n, each A side offering its chain backwards and forwards), with
// some sides' chains shifted so that the best band is not perfect and ties
// abound: the strategies agree with exhaustive search where that is
// affordable, with each other on mid-sized rings (the bounded search is
// exponential on those), and long rings still get a consistent answer.
TEST(ClosingFaceSearch, RingsAgreeAcrossStrategies) {
  std::mt19937 random(2102);
  for (int round = 0; round < 80; ++round) {
    const std::size_t n = round < 40 ? 3 + random() % 8 : round < 70 ? 11 + random() % 8 : 200 + random() % 400;
    const std::size_t m = n + n / 2 + 1;
    std::vector<std::vector<Face>> slots(n);
    EdgeKeySet boundary;
    std::vector<std::uint64_t> outline;
    for (std::size_t j = 0; j < m; ++j) outline.push_back(1000 + j);
    for (std::size_t s = 0; s < n; ++s) {
      std::size_t first = s * m / n, last = (s + 1) * m / n;
      if (random() % 4 == 0) ++last;
      if (random() % 5 == 0 && first > 0) --first;
      std::vector<std::uint64_t> backward{s, (s + 1) % n}, forward{s, (s + 1) % n};
      for (std::size_t j = last + 1; j-- > first;) backward.push_back(1000 + j % m);
      for (std::size_t j = first; j <= last; ++j) forward.push_back(1000 + j % m);
      slots[s] = {face_of(backward), face_of(forward)};
      if (random() % 3 == 0) std::swap(slots[s][0], slots[s][1]);
      boundary.insert(make_edge_key(id_of(s), id_of((s + 1) % n)));
    }
    const Face fixed = face_of(outline);
    const ClosingFaceChoice programme = search_closing_face_combination(slots, fixed, boundary);
    ASSERT_EQ(programme.faces.size(), n);
    EXPECT_EQ(programme.score, closing_face_score(programme.faces, fixed, boundary)) << round;
    std::vector<Face> firsts;
    for (const auto& slot : slots) firsts.push_back(slot[0]);
    EXPECT_LE(programme.score, closing_face_score(firsts, fixed, boundary)) << round;
    if (n <= 18) {
      const ClosingFaceChoice bounded = search_closing_face_combination(slots, fixed, boundary, 0);
      ASSERT_EQ(programme.score, bounded.score) << round;
      ASSERT_EQ(programme.faces, bounded.faces) << round;
    }
    if (n <= 10) {
      ClosingFaceChoice expected;
      std::vector<Face> current;
      exhaustive(slots, 0, current, fixed, boundary, expected);
      ASSERT_EQ(programme.score, expected.score) << round;
      ASSERT_EQ(programme.faces, expected.faces) << round;
    }
  }
}

TEST(ClosingFaceSearch, EdgeCases) {
  const Face fixed = face_of({1, 2, 3});
  // No slots: the fixed face alone, each side used once against 2.
  const ClosingFaceChoice alone = search_closing_face_combination({}, fixed, {});
  EXPECT_TRUE(alone.faces.empty());
  EXPECT_EQ(alone.score, 3u);
  // An empty slot ends every branch.
  const std::vector<std::vector<Face>> with_empty{{face_of({1, 2})}, {}};
  const ClosingFaceChoice none = search_closing_face_combination(with_empty, fixed, {});
  EXPECT_TRUE(none.faces.empty());
  EXPECT_EQ(none.score, static_cast<std::size_t>(-1));
  // Equal scores keep the first leaf in depth-first order; a one-corner face
  // adds no side.
  const std::vector<std::vector<Face>> slots{{face_of({7}), face_of({8})}, {face_of({9}), face_of({3, 2, 1})}};
  const ClosingFaceChoice best = search_closing_face_combination(slots, fixed, {});
  EXPECT_EQ(best.score, 0u);
  EXPECT_EQ(best.faces, (std::vector<Face>{face_of({7}), face_of({3, 2, 1})}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
