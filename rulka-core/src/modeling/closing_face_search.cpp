#include "rulka/core/modeling/closing_face_search.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace {

// Notation: keys are the side keys of all faces, numbered densely; a slot
// "touches" a key when any of its candidates uses it. u is a key's use count,
// e its expectation (1 on the boundary, 2 elsewhere); a used key scores
// |u - e|, an unused one nothing.
std::uint64_t key_term(std::uint64_t uses, std::uint64_t expected) {
  return uses == 0 ? 0 : (uses > expected ? uses - expected : expected - uses);
}

std::vector<EdgeKey> face_sides(const Face& face) {
  if (face.vertex_ids.size() < 2) return {};
  return next_face_edge_key(face.vertex_ids);
}

// One slot as index tables: the keys it touches, per candidate how often it
// uses each of them (row-major, candidate by touched key), and per touched key
// the most uses any one candidate makes.
struct SlotTable {
  std::size_t options = 0;
  std::vector<std::uint32_t> touched;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint32_t> most;

  std::uint32_t count(std::size_t candidate, std::size_t t) const { return counts[candidate * touched.size() + t]; }
};

struct Tables {
  std::vector<std::uint32_t> expected;  // per key
  std::vector<std::uint32_t> fixed;     // per key: uses by the fixed face
  std::vector<SlotTable> slots;
};

Tables build_tables(std::span<const std::vector<Face>> slots, const Face& fixed, const EdgeKeySet& boundary) {
  Tables tables;
  EdgeKeyMap<std::uint32_t> index;
  const auto index_of = [&](const EdgeKey& key) {
    const auto [it, inserted] = index.try_emplace(key, static_cast<std::uint32_t>(tables.expected.size()));
    if (inserted) {
      tables.expected.push_back(boundary.contains(key) ? 1 : 2);
      tables.fixed.push_back(0);
    }
    return it->second;
  };
  for (const EdgeKey& key : face_sides(fixed)) ++tables.fixed[index_of(key)];
  std::vector<std::vector<std::vector<std::uint32_t>>> sides(slots.size());
  for (std::size_t s = 0; s < slots.size(); ++s) {
    for (const Face& face : slots[s]) {
      auto& list = sides[s].emplace_back();
      for (const EdgeKey& key : face_sides(face)) list.push_back(index_of(key));
    }
  }
  // Column of each key in the slot being built; npos when untouched.
  constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> column(tables.expected.size(), npos);
  tables.slots.resize(slots.size());
  for (std::size_t s = 0; s < slots.size(); ++s) {
    SlotTable& table = tables.slots[s];
    table.options = slots[s].size();
    for (const auto& list : sides[s]) {
      for (const std::uint32_t k : list) {
        if (column[k] != npos) continue;
        column[k] = static_cast<std::uint32_t>(table.touched.size());
        table.touched.push_back(k);
      }
    }
    table.counts.assign(table.options * table.touched.size(), 0);
    for (std::size_t c = 0; c < table.options; ++c) {
      for (const std::uint32_t k : sides[s][c]) ++table.counts[c * table.touched.size() + column[k]];
    }
    table.most.assign(table.touched.size(), 0);
    for (std::size_t t = 0; t < table.touched.size(); ++t) {
      for (std::size_t c = 0; c < table.options; ++c) table.most[t] = std::max(table.most[t], table.count(c, t));
      column[table.touched[t]] = npos;
    }
  }
  return tables;
}

// ---- Dynamic programme over the slots in order ----

// A key whose use depends on the choice: the slots that vary it (ascending)
// with the key's column in each slot's table, plus the uses that do not vary.
struct Factor {
  std::uint32_t key = 0;
  std::uint64_t base = 0;
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> columns;
};

struct Programme {
  std::uint64_t constant = 0;  // the terms of the keys no choice changes
  std::vector<Factor> factors;
  std::vector<std::vector<std::uint32_t>> factors_at;  // per slot: factors whose last slot it is
  std::vector<std::vector<std::uint32_t>> frontier;    // per slot i (and n): earlier slots still tied to i..
  std::vector<std::vector<std::size_t>> stride;        // per slot: the state's radix for each frontier slot
  std::vector<std::size_t> states;                     // per slot: state count
};

// The programme, or false when its state would exceed `max_states`.
bool build_programme(const Tables& tables, std::size_t max_states, Programme& programme) {
  const std::size_t n = tables.slots.size();
  const std::size_t keys = tables.expected.size();
  std::vector<std::uint64_t> base(tables.fixed.begin(), tables.fixed.end());
  // Per key: the factor it became (npos while its use does not vary).
  constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> factor_of(keys, npos);
  for (std::size_t s = 0; s < n; ++s) {
    const SlotTable& table = tables.slots[s];
    for (std::size_t t = 0; t < table.touched.size(); ++t) {
      const std::uint32_t k = table.touched[t];
      bool varies = false;
      for (std::size_t c = 1; c < table.options; ++c) varies = varies || table.count(c, t) != table.count(0, t);
      if (!varies) {
        base[k] += table.count(0, t);
        continue;
      }
      if (factor_of[k] == npos) {
        factor_of[k] = static_cast<std::uint32_t>(programme.factors.size());
        programme.factors.push_back({k, 0, {}, {}});
      }
      Factor& factor = programme.factors[factor_of[k]];
      factor.slots.push_back(static_cast<std::uint32_t>(s));
      factor.columns.push_back(static_cast<std::uint32_t>(t));
    }
  }
  for (std::size_t k = 0; k < keys; ++k) {
    if (factor_of[k] == npos) {
      programme.constant += key_term(base[k], tables.expected[k]);
    } else {
      programme.factors[factor_of[k]].base = base[k];
    }
  }
  // A slot's reach: the last slot that any of its factors also waits on.
  std::vector<std::size_t> reach(n);
  for (std::size_t s = 0; s < n; ++s) reach[s] = s;
  programme.factors_at.assign(n, {});
  for (std::uint32_t f = 0; f < programme.factors.size(); ++f) {
    const Factor& factor = programme.factors[f];
    const std::uint32_t last = factor.slots.back();
    programme.factors_at[last].push_back(f);
    for (const std::uint32_t s : factor.slots) reach[s] = std::max<std::size_t>(reach[s], last);
  }
  // Slots with reach >= i, kept in a list as i moves on.
  programme.frontier.assign(n + 1, {});
  programme.stride.assign(n + 1, {});
  programme.states.assign(n + 1, 1);
  std::vector<std::uint32_t> open;
  std::size_t table_size = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    if (i > 0 && reach[i - 1] >= i) open.push_back(static_cast<std::uint32_t>(i - 1));
    std::erase_if(open, [&](std::uint32_t s) { return reach[s] < i; });
    programme.frontier[i] = open;
    std::size_t states = 1;
    for (const std::uint32_t s : open) {
      programme.stride[i].push_back(states);
      const std::size_t options = tables.slots[s].options;
      if (states > max_states / options) return false;
      states *= options;
    }
    if (states > max_states) return false;
    programme.states[i] = states;
    table_size += states;
    if (table_size > 64 * (max_states + n)) return false;
  }
  return true;
}

// The least score, the choice of each slot filled in.
std::uint64_t run_programme(const Tables& tables, const Programme& programme, std::vector<std::size_t>& choice) {
  const std::size_t n = tables.slots.size();
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::vector<std::uint64_t>> best(n + 1);
  best[n].assign(1, 0);
  // Position of every slot in the current frontier, or npos.
  constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<std::size_t> position(n, npos);
  std::vector<std::size_t> digits;
  // Cost settled at slot i for the frontier digits and choice x, and the
  // state handed on to slot i + 1.
  const auto step = [&](std::size_t i, std::size_t x, std::size_t& next_state) {
    const auto value_of = [&](std::uint32_t s) -> std::size_t { return s == i ? x : digits[position[s]]; };
    std::uint64_t cost = 0;
    for (const std::uint32_t f : programme.factors_at[i]) {
      const Factor& factor = programme.factors[f];
      std::uint64_t uses = factor.base;
      for (std::size_t j = 0; j < factor.slots.size(); ++j) {
        const std::uint32_t s = factor.slots[j];
        uses += tables.slots[s].count(value_of(s), factor.columns[j]);
      }
      cost += key_term(uses, tables.expected[factor.key]);
    }
    next_state = 0;
    const auto& next = programme.frontier[i + 1];
    for (std::size_t j = 0; j < next.size(); ++j) next_state += value_of(next[j]) * programme.stride[i + 1][j];
    return cost;
  };
  const auto decode = [&](std::size_t i, std::size_t state) {
    const auto& frontier = programme.frontier[i];
    digits.resize(frontier.size());
    for (std::size_t j = 0; j < frontier.size(); ++j) {
      position[frontier[j]] = j;
      digits[j] = state / programme.stride[i][j] % tables.slots[frontier[j]].options;
    }
  };
  for (std::size_t i = n; i-- > 0;) {
    best[i].assign(programme.states[i], kNone);
    for (std::size_t state = 0; state < programme.states[i]; ++state) {
      decode(i, state);
      for (std::size_t x = 0; x < tables.slots[i].options; ++x) {
        std::size_t next_state = 0;
        const std::uint64_t cost = step(i, x, next_state);
        best[i][state] = std::min(best[i][state], cost + best[i + 1][next_state]);
      }
    }
  }
  // Forward: the first candidate that keeps the optimum, slot by slot, is the
  // first optimal combination in depth-first order.
  choice.assign(n, 0);
  std::size_t state = 0;
  for (std::size_t i = 0; i < n; ++i) {
    decode(i, state);
    for (std::size_t x = 0; x < tables.slots[i].options; ++x) {
      std::size_t next_state = 0;
      const std::uint64_t cost = step(i, x, next_state);
      if (cost + best[i + 1][next_state] == best[i][state]) {
        choice[i] = x;
        state = next_state;
        break;
      }
    }
  }
  return programme.constant + best[0][0];
}

// ---- Depth-first search with a lower bound ----

// Lower bound on a key's final term with u uses now and at most r more to
// come: overuse only grows; a used key that cannot reach e stays short.
std::uint64_t bound_term(std::uint64_t uses, std::uint64_t reach, std::uint64_t expected) {
  if (uses == 0) return 0;
  if (uses >= expected) return uses - expected;
  return uses + reach < expected ? expected - uses - reach : 0;
}

struct BoundedSearch {
  const Tables& tables;
  std::vector<std::uint64_t> uses;   // per key, by the fixed face and the slots chosen so far
  std::vector<std::uint64_t> reach;  // per key, the most uses the slots still open can add
  std::uint64_t bound = 0;           // sum of bound_term over all keys
  std::vector<std::size_t> current;
  std::vector<std::size_t> best;
  std::uint64_t best_score = 0;
  bool found = false;

  // Moves slot d's keys from "to come" to "chosen" (or back), the bound kept.
  void apply(std::size_t d, std::size_t candidate, bool undo) {
    const SlotTable& table = tables.slots[d];
    for (std::size_t t = 0; t < table.touched.size(); ++t) {
      const std::uint32_t k = table.touched[t];
      bound -= bound_term(uses[k], reach[k], tables.expected[k]);
      if (undo) {
        uses[k] -= table.count(candidate, t);
        reach[k] += table.most[t];
      } else {
        uses[k] += table.count(candidate, t);
        reach[k] -= table.most[t];
      }
      bound += bound_term(uses[k], reach[k], tables.expected[k]);
    }
  }

  void run(std::size_t depth) {
    if (found && bound >= best_score) return;
    if (depth == tables.slots.size()) {
      // Nothing left to reach: the bound is the score.
      best_score = bound;
      best = current;
      found = true;
      return;
    }
    for (std::size_t c = 0; c < tables.slots[depth].options; ++c) {
      apply(depth, c, false);
      current.push_back(c);
      run(depth + 1);
      current.pop_back();
      apply(depth, c, true);
    }
  }
};

std::uint64_t run_bounded_search(const Tables& tables, std::vector<std::size_t>& choice) {
  BoundedSearch search{tables, {}, {}, 0, {}, {}, 0, false};
  search.uses.assign(tables.fixed.begin(), tables.fixed.end());
  search.reach.assign(tables.expected.size(), 0);
  for (const SlotTable& table : tables.slots) {
    for (std::size_t t = 0; t < table.touched.size(); ++t) search.reach[table.touched[t]] += table.most[t];
  }
  for (std::size_t k = 0; k < tables.expected.size(); ++k) {
    search.bound += bound_term(search.uses[k], search.reach[k], tables.expected[k]);
  }
  search.run(0);
  choice = std::move(search.best);
  return search.best_score;
}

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
    score += count > expected ? count - expected : expected - count;
  }
  return score;
}

ClosingFaceChoice search_closing_face_combination(std::span<const std::vector<Face>> slots, const Face& fixed,
                                                  const EdgeKeySet& boundary, std::size_t max_states) {
  ClosingFaceChoice result;
  if (std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot.empty(); })) return result;
  const Tables tables = build_tables(slots, fixed, boundary);
  std::vector<std::size_t> choice;
  Programme programme;
  const std::uint64_t score = build_programme(tables, max_states, programme) ? run_programme(tables, programme, choice)
                                                                             : run_bounded_search(tables, choice);
  result.score = static_cast<std::size_t>(score);
  result.faces.reserve(slots.size());
  for (std::size_t d = 0; d < slots.size(); ++d) result.faces.push_back(slots[d][choice[d]]);
  return result;
}

}  // namespace rulka
