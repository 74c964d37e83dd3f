#include "rulka/core/modeling/loop_pairing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/ring_pairing.hpp"

namespace rulka {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max() / 4;
constexpr std::size_t kMaxEntangled = 20;

float squared_distance(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  return dot(d, d);
}

Vector3 side_midpoint(std::span<const Vertex> loop, std::size_t i) {
  return (loop[i].position + loop[(i + 1) % loop.size()].position) * 0.5f;
}

// One edge key's term: |uses - expected|, nothing when no side uses it.
std::int64_t key_term(std::int64_t uses, std::int64_t expected) {
  return uses == 0 ? 0 : (uses > expected ? uses - expected : expected - uses);
}

// A key whose use count depends on the choice of some sides: the sides it
// waits on (ascending), their counts per choice, and the constant rest.
struct Factor {
  std::int64_t base = 0;
  std::int64_t expected = 2;
  std::vector<std::uint32_t> sides;
  std::vector<std::array<std::int64_t, 2>> counts;
};

}  // namespace

std::vector<std::size_t> search_closing_face_combination(std::span<const std::vector<Face>> candidates,
                                                         std::span<const Vertex> a, std::span<const Vertex> b) {
  const std::size_t n = candidates.size();
  std::vector<std::size_t> choice(n, 0);
  if (n == 0) return choice;

  // Number every key; count per side and choice how often each is used.
  EdgeKeyMap<std::uint32_t> key_index;
  const auto index_of = [&](const EdgeKey& key) {
    return key_index.try_emplace(key, static_cast<std::uint32_t>(key_index.size())).first->second;
  };
  std::vector<std::int64_t> base;
  std::vector<std::int64_t> expected;
  const auto grow = [&] {
    base.resize(key_index.size(), 0);
    expected.resize(key_index.size(), 2);
  };
  for (std::size_t j = 0; j < b.size(); ++j) {
    const std::uint32_t k = index_of(make_edge_key(b[j].id, b[(j + 1) % b.size()].id));
    grow();
    ++base[k];
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint32_t k = index_of(make_edge_key(a[i].id, a[(i + 1) % a.size()].id));
    grow();
    expected[k] = 1;
  }
  // Per side: (key, count for choice 0, count for choice 1).
  std::vector<std::vector<std::pair<std::uint32_t, std::array<std::int64_t, 2>>>> side_uses(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t options = std::min<std::size_t>(candidates[i].size(), 2);
    std::vector<std::pair<std::uint32_t, std::array<std::int64_t, 2>>>& uses = side_uses[i];
    for (std::size_t c = 0; c < options; ++c) {
      for (const EdgeKey& key : next_face_edge_key(candidates[i][c].vertex_ids)) {
        const std::uint32_t k = index_of(key);
        grow();
        auto found = std::ranges::find(uses, k, &std::pair<std::uint32_t, std::array<std::int64_t, 2>>::first);
        if (found == uses.end()) {
          uses.push_back({k, {0, 0}});
          found = uses.end() - 1;
        }
        ++found->second[c];
      }
    }
    if (options < 2) {
      for (auto& [k, count] : uses) count[1] = count[0];
    }
  }
  // Fold uses that do not depend on the choice into the base.
  std::vector<Factor> factors(key_index.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& [k, count] : side_uses[i]) {
      if (count[0] == count[1]) {
        base[k] += count[0];
      } else {
        factors[k].sides.push_back(static_cast<std::uint32_t>(i));
        factors[k].counts.push_back(count);
      }
    }
  }
  // Factors by the last side they wait on; a side's reach is the last side
  // that any of its factors waits on.
  std::vector<std::vector<std::uint32_t>> factors_at(n);
  std::vector<std::size_t> reach(n);
  for (std::size_t i = 0; i < n; ++i) reach[i] = i;
  for (std::uint32_t k = 0; k < factors.size(); ++k) {
    Factor& f = factors[k];
    if (f.sides.empty()) continue;
    f.base = base[k];
    f.expected = expected[k];
    const std::uint32_t last = f.sides.back();
    factors_at[last].push_back(k);
    for (const std::uint32_t s : f.sides) reach[s] = std::max<std::size_t>(reach[s], last);
  }
  // frontier[i]: the sides before i whose choice still matters at i or later.
  std::vector<std::vector<std::uint32_t>> frontier(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::uint32_t j = 0; j < i; ++j) {
      if (reach[j] >= i && candidates[j].size() >= 2) frontier[i].push_back(j);
    }
    if (frontier[i].size() > kMaxEntangled) return choice;
  }

  // best[i][state]: the least cost of the factors settled at sides i..n-1,
  // given the choices of frontier[i] (bit b of the state for frontier[i][b]).
  std::vector<std::vector<std::int64_t>> best(n + 1);
  best[n] = {0};
  const auto bit_of = [&](std::size_t i, std::uint32_t side) -> int {
    const auto& f = frontier[i];
    const auto found = std::ranges::lower_bound(f, side);
    return found != f.end() && *found == side ? static_cast<int>(found - f.begin()) : -1;
  };
  // Cost settled at side i, and the state handed on, for a state and choice.
  const auto step = [&](std::size_t i, std::uint64_t state, std::size_t x, std::uint64_t& next_state) {
    const auto value_of = [&](std::uint32_t side) -> std::size_t {
      if (side == i) return x;
      const int bit = bit_of(i, side);
      return bit < 0 ? 0 : (state >> bit) & 1u;
    };
    std::int64_t cost = 0;
    for (const std::uint32_t k : factors_at[i]) {
      const Factor& f = factors[k];
      std::int64_t uses = f.base;
      for (std::size_t s = 0; s < f.sides.size(); ++s) uses += f.counts[s][value_of(f.sides[s])];
      cost += key_term(uses, f.expected);
    }
    next_state = 0;
    const auto& next = frontier[i + 1];
    for (std::size_t bit = 0; bit < next.size(); ++bit) next_state |= std::uint64_t{value_of(next[bit])} << bit;
    return cost;
  };
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t states = std::size_t{1} << frontier[i].size();
    const std::size_t options = std::min<std::size_t>(candidates[i].size(), 2);
    best[i].assign(states, kInfinite);
    for (std::uint64_t s = 0; s < states; ++s) {
      for (std::size_t x = 0; x < options; ++x) {
        std::uint64_t next_state = 0;
        const std::int64_t cost = step(i, s, x, next_state);
        best[i][s] = std::min(best[i][s], cost + best[i + 1][next_state]);
      }
    }
  }
  // Walk forward taking the first choice that keeps the optimum: the least
  // cost, first in side order with candidate 1 before candidate 2.
  std::uint64_t state = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t options = std::min<std::size_t>(candidates[i].size(), 2);
    for (std::size_t x = 0; x < options; ++x) {
      std::uint64_t next_state = 0;
      const std::int64_t cost = step(i, state, x, next_state);
      if (cost + best[i + 1][next_state] == best[i][state]) {
        choice[i] = x;
        state = next_state;
        break;
      }
    }
  }
  return choice;
}

std::vector<Face> pair_ring_loops(std::span<const Vertex> a, std::span<const Vertex> b) {
  const std::size_t na = a.size(), nb = b.size();
  if (na <= 2 || nb <= 2) return {};
  if (na == nb) return zip_ring_quads(a, b, 0, na);

  std::vector<std::vector<std::size_t>> buckets(na);
  for (std::size_t j = 0; j < nb; ++j) {
    const Vector3 m = side_midpoint(b, j);
    std::size_t nearest = 0;
    float nearest_distance = 0;
    for (std::size_t i = 0; i < na; ++i) {
      const Vector3 start = a[i].position;
      const Vector3 s = a[(i + 1) % na].position - start;
      const float t = std::clamp(dot(m - start, s) / std::max(dot(s, s), 1e-6f), 0.0f, 1.0f);
      const float d = squared_distance(m, start + s * t);
      if (i == 0 || total_order_less(d, nearest_distance)) {
        nearest = i;
        nearest_distance = d;
      }
    }
    buckets[nearest].push_back(j);
  }
  for (std::size_t i = 0; i < na; ++i) {
    if (!buckets[i].empty()) continue;
    const Vector3 m = side_midpoint(a, i);
    std::size_t nearest = 0;
    float nearest_distance = 0;
    for (std::size_t j = 0; j < nb; ++j) {
      const float d = squared_distance(side_midpoint(b, j), m);
      if (j == 0 || total_order_less(d, nearest_distance)) {
        nearest = j;
        nearest_distance = d;
      }
    }
    buckets[i].push_back(nearest);
  }
  for (std::size_t i = 0; i < na; ++i) {
    if (buckets[i].size() < 2) continue;
    const Vector3 start = a[i].position;
    const Vector3 direction = a[(i + 1) % na].position - start;
    const float scale = std::max(dot(direction, direction), 1e-6f);
    std::stable_sort(buckets[i].begin(), buckets[i].end(), [&](std::size_t x, std::size_t y) {
      return loop_edges_along_edge_less(b, start, direction, scale, x, y);
    });
  }
  std::vector<std::vector<Face>> candidates = ring_edge_face_candidates(a, buckets, b, 0, na);
  if (std::ranges::any_of(candidates, [](const auto& list) { return list.empty(); })) return {};
  const std::vector<std::size_t> chosen = search_closing_face_combination(candidates, a, b);
  std::vector<Face> faces;
  faces.reserve(na);
  for (std::size_t i = 0; i < na; ++i) faces.push_back(std::move(candidates[i][chosen[i]]));
  return faces;
}

bool loop_edges_along_edge_less(std::span<const Vertex> loop, Vector3 start, Vector3 direction, float scale,
                                std::size_t i, std::size_t j) {
  const auto key = [&](std::size_t k) {
    const Vector3 m = side_midpoint(loop, k) - start;
    return std::fma(m.x, direction.x, std::fma(m.y, direction.y, m.z * direction.z)) / scale;
  };
  return total_order_less(key(i), key(j));
}

std::vector<Vector3> align_loop_start(std::span<const Vector3> reference, std::span<const Vector3> loop) {
  const std::size_t n = loop.size();
  if (n <= 1 || reference.size() < n) return {loop.begin(), loop.end()};
  const auto cost = [&](std::size_t offset) {
    float sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += squared_distance(loop[(offset + j) % n], reference[j]);
    return sum;
  };
  std::size_t best = 0;
  float best_cost = cost(0);
  for (std::size_t o = 1; o < n; ++o) {
    const float c = cost(o);
    if (total_order_less(c, best_cost)) {
      best = o;
      best_cost = c;
    }
  }
  std::vector<Vector3> rotated;
  rotated.reserve(n);
  for (std::size_t k = 0; k < n; ++k) rotated.push_back(loop[(best + k) % n]);
  return rotated;
}

std::optional<float> loop_alignment_cost(std::span<const Uuid> ids, std::span<const Vector3> points,
                                         std::size_t offset, const IdMap<Vector3>& positions) {
  const std::size_t n = ids.size();
  if (n == 0) return 0.0f;
  if (positions.empty() || points.size() < n) return std::nullopt;
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = positions.find(ids[(offset + i) % n]);
    if (found == positions.end()) return std::nullopt;
    sum += squared_distance(found->second, points[i]);
  }
  return sum;
}

float quad_bridge_cost(std::span<const Uuid> ids, const IdMap<Vector3>& positions) {
  if (ids.size() != 4) return kLargest;
  std::array<Vector3, 4> q{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto found = positions.find(ids[k]);
    if (found == positions.end()) return kLargest;
    q[k] = found->second;
  }
  float cost = squared_distance(q[1], q[2]) + squared_distance(q[3], q[0]);
  const auto normal = polygon_unit_normal(q);
  if (!normal) return cost + 1e9f;
  const auto coords = planar_coords_of_points(q);
  if (!coords) return cost + 1e9f;
  const std::vector<Vector2>& p = *coords;
  float twice_area = 0;
  for (std::size_t k = 0; k < 4; ++k) twice_area += p[k].x * p[(k + 1) % 4].y - p[(k + 1) % 4].x * p[k].y;
  if (std::fabs(0.5f * twice_area) < 1e-6f) cost += 1e8f;
  const auto cr = [](Vector2 o, Vector2 u, Vector2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
  const auto crossing = [&](Vector2 s0, Vector2 s1, Vector2 t0, Vector2 t1) {
    return cr(s0, s1, t0) * cr(s0, s1, t1) < -1e-6f && cr(t0, t1, s0) * cr(t0, t1, s1) < -1e-6f;
  };
  if (crossing(p[1], p[2], p[3], p[0]) || crossing(p[0], p[1], p[2], p[3])) cost += 1e8f;
  return cost;
}

}  // namespace rulka
