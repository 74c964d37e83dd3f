/*
 * Chooses one face from each slot so that, together with a fixed face, the sides are used as often
 * as a closed surface needs: once for a boundary side, twice for another. The score sums the
 * deviations over the sides in use, and 0 is a perfect fit. search_closing_face_combination
 * numbers the sides, tabulates what later slots can still add, then runs a depth-first search that
 * cuts branches unable to beat the best score. closing_face_score measures a given choice by the
 * same rule.
 */
#include "rulka/core/csg/closing_face_search.hpp"

#include <algorithm>

#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace {

// Side keys turned into dense indices; each face's sides as index lists.
struct SearchTables {
  std::vector<std::uint32_t> expected;                   // per key
  std::vector<std::vector<std::vector<std::uint32_t>>> slot_sides;  // slot, candidate, sides
  std::vector<std::uint32_t> fixed_sides;
  // reach[d][k]: the most uses of key k that slots d.. can still add.
  std::vector<std::vector<std::uint32_t>> reach;
};

std::vector<EdgeKey> face_sides(const Face& face) {
  if (face.vertex_ids.size() < 2) return {};
  return next_face_edge_key(face.vertex_ids);
}

struct Search {
  const SearchTables& tables;
  std::span<const std::vector<Face>> slots;
  // Counts for the fixed face and the candidates on the current path.
  std::vector<std::uint32_t> uses;
  std::vector<std::size_t> current;
  // Candidate position per slot, in slot order.
  std::vector<std::size_t> best;
  std::size_t best_score = static_cast<std::size_t>(-1);
  bool found = false;

  // A key used now c times (c > 0 counts) that later slots can raise by at
  // most r ends at no less than this; an unused key may stay unused.
  std::size_t bound(std::size_t depth) const {
    std::size_t sum = 0;
    const auto& reach = tables.reach[depth];
    for (std::size_t k = 0; k < uses.size(); ++k) {
      const std::uint32_t c = uses[k];
      if (c == 0) continue;
      const std::uint32_t e = tables.expected[k];
      // Uses only grow further down a branch, so an excess stays. With 2 expected, 3 uses cost 1;
      // 1 use costs 1 if no later slot can add the key, and nothing if one can.
      if (c >= e) {
        sum += c - e;
      } else if (c + reach[k] < e) {
        sum += e - c - reach[k];
      }
    }
    return sum;
  }

  // Worst case it tries the product of the slot sizes. Equal scores are cut too, so the first
  // combination found wins a tie.
  void run(std::size_t depth) {
    if (found && bound(depth) >= best_score) return;
    if (depth == slots.size()) {
      const std::size_t score = bound(depth);  // exact at a leaf: nothing left to reach
      if (!found || score < best_score) {
        best_score = score;
        best = current;
        found = true;
      }
      return;
    }
    const auto& candidates = tables.slot_sides[depth];
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      for (const std::uint32_t k : candidates[i]) ++uses[k];
      current.push_back(i);
      run(depth + 1);
      current.pop_back();
      // Undoes the counts exactly, so the next candidate starts from the same state.
      for (const std::uint32_t k : candidates[i]) --uses[k];
    }
  }
};

}  // namespace

std::size_t closing_face_score(std::span<const Face> chosen, const Face& fixed, const EdgeKeySet& boundary) {
  EdgeKeyMap<std::size_t> uses;
  for (const Face& face : chosen) {
    for (const EdgeKey& key : face_sides(face)) ++uses[key];
  }
  for (const EdgeKey& key : face_sides(fixed)) ++uses[key];
  std::size_t score = 0;
  for (const auto& [key, count] : uses) {
    const std::size_t expected = boundary.contains(key) ? 1 : 2;
    // Branches on the larger value because the counts are unsigned. Three non-boundary keys used
    // once each score 3; used twice each, 0.
    score += count > expected ? count - expected : expected - count;
  }
  return score;
}

ClosingFaceChoice search_closing_face_combination(std::span<const std::vector<Face>> slots, const Face& fixed,
                                                  const EdgeKeySet& boundary) {
  ClosingFaceChoice choice;
  // An empty slot allows no combination, so the choice stays at its defaults. With no slots at
  // all, the search still scores the fixed face alone.
  if (std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot.empty(); })) return choice;

  SearchTables tables;
  EdgeKeyMap<std::uint32_t> index;
  const auto sides_of = [&](const Face& face) {
    std::vector<std::uint32_t> out;
    for (const EdgeKey& key : face_sides(face)) {
      // A new key takes the next index, which keeps the map and `expected` in step.
      const auto [it, inserted] = index.try_emplace(key, static_cast<std::uint32_t>(tables.expected.size()));
      if (inserted) tables.expected.push_back(boundary.contains(key) ? 1 : 2);
      out.push_back(it->second);
    }
    return out;
  };
  tables.fixed_sides = sides_of(fixed);
  for (const auto& slot : slots) {
    auto& sides = tables.slot_sides.emplace_back();
    for (const Face& face : slot) sides.push_back(sides_of(face));
  }
  // Read only after all faces are indexed, since sides_of adds keys.
  const std::size_t keys = tables.expected.size();
  tables.reach.assign(slots.size() + 1, std::vector<std::uint32_t>(keys, 0));
  std::vector<std::uint32_t> most(keys);
  // Built from the last slot back, as each row extends the one after it. If slot 1 can add a key
  // twice and slot 0 once, its rows read 3, 2, 0.
  for (std::size_t d = slots.size(); d-- > 0;) {
    tables.reach[d] = tables.reach[d + 1];
    std::fill(most.begin(), most.end(), 0);
    for (const auto& sides : tables.slot_sides[d]) {
      std::vector<std::uint32_t> here(keys, 0);
      for (const std::uint32_t k : sides) ++here[k];
      // Only one candidate per slot is chosen, so the maximum counts, not the sum.
      for (const std::uint32_t k : sides) most[k] = std::max(most[k], here[k]);
    }
    for (std::size_t k = 0; k < keys; ++k) tables.reach[d][k] += most[k];
  }

  Search search{tables, slots, std::vector<std::uint32_t>(keys, 0), {}, {}, static_cast<std::size_t>(-1), false};
  // The fixed face is counted before the search and is not part of `reach`.
  for (const std::uint32_t k : tables.fixed_sides) ++search.uses[k];
  search.run(0);
  choice.score = search.best_score;
  for (std::size_t d = 0; d < search.best.size(); ++d) choice.faces.push_back(slots[d][search.best[d]]);
  return choice;
}

}  // namespace rulka
