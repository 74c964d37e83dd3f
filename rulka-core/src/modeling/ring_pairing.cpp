/*
 * Builds faces between an outer and an inner vertex ring. Rings of matching count are zipped into
 * quads. Otherwise the inner edges assigned to an outer edge are sorted along it, chained into a
 * run of inner vertices, and closed with that outer edge into one face, offered in both chain
 * directions. Outer edge i runs from vertex i to i + 1, wrapping at the end.
 */
#include "rulka/core/modeling/ring_pairing.hpp"

#include <algorithm>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

std::vector<Face> zip_ring_quads(std::span<const Vertex> outer, std::span<const Vertex> inner, std::size_t begin,
                                 std::size_t end) {
  std::vector<Face> quads;
  const std::size_t n = outer.size();
  // Inner vertices past the outer count are never used, and a shorter inner ring yields no quads.
  if (n == 0 || inner.size() < n) return quads;
  for (std::size_t i = begin; i < end; ++i) {
    // With n = 4, i = 3 gives j = 0, which closes the ring.
    const std::size_t j = (i + 1) % n;
    quads.push_back(new_face_without_uvs({outer[i % n].id, outer[j].id, inner[j].id, inner[i % n].id}));
  }
  return quads;
}

void sort_bucket_along_outer_edge(std::vector<std::size_t>& bucket, std::span<const Vertex> inner, Vector3 start,
                                  Vector3 side) {
  if (bucket.size() <= 1 || inner.empty()) return;
  const std::size_t m = inner.size();
  // Keeps the division finite when the outer edge has almost no length.
  const float c = std::max(dot(side, side), 1e-6f);
  const auto key = [&](std::size_t e) {
    const Vector3 middle = (inner[e % m].position + inner[(e + 1) % m].position) / 2.0f;
    // Position of the inner edge's middle along the outer edge, 0 at its start and 1 at its end.
    // With side (4, 0, 0) and a middle 1 along it, the key is 4 / 16 = 0.25.
    return dot(middle - start, side) / c;
  };
  std::vector<std::pair<float, std::size_t>> keyed;
  keyed.reserve(bucket.size());
  for (const std::size_t e : bucket) keyed.emplace_back(key(e), e);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return total_order_less(a.first, b.first); });
  for (std::size_t k = 0; k < bucket.size(); ++k) bucket[k] = keyed[k].second;
}

// Entry b stands for the inner edge from b to b + 1, and the chain grows at whichever end that
// edge touches. With 4 inner vertices, bucket {3, 0} starts as {3, 0} and becomes {3, 0, 1}; {0,
// 3} starts as {0, 1} and ends the same.
std::vector<std::size_t> chain_ring_edge_indices(std::span<const std::size_t> bucket, std::size_t inner_count) {
  std::vector<std::size_t> chain;
  if (inner_count == 0) return chain;
  const auto holds = [&](std::size_t v) { return std::find(chain.begin(), chain.end(), v) != chain.end(); };
  for (const std::size_t b : bucket) {
    const std::size_t c = (b + 1) % inner_count;
    if (chain.empty()) {
      chain = {b, c};
    } else if (b == chain.back()) {
      chain.push_back(c);
    } else if (c == chain.front()) {
      chain.insert(chain.begin(), b);
    } else if (c == chain.back()) {
      chain.push_back(b);
    } else if (b == chain.front()) {
      chain.insert(chain.begin(), c);
    } else {
      // An edge touching neither end is appended, so a gap is bridged: edges 0 and 2 of six give
      // {0, 1, 2, 3}.
      if (!holds(b)) chain.push_back(b);
      if (!holds(c)) chain.push_back(c);
    }
  }
  // Only adjacent repeats go. A bucket covering the whole ring keeps its first vertex at both
  // ends, as in {0, 1, 2, 0}.
  chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
  return chain;
}

namespace {

// The face (outer i, outer i+1, then the chain's inner vertices from its last
// entry to its first).
Face ring_face_from_chain(std::span<const Vertex> outer, std::size_t i, std::span<const Vertex> inner,
                          std::span<const std::size_t> chain) {
  const std::size_t n = outer.size();
  std::vector<Uuid> corners{outer[i % n].id, outer[(i + 1) % n].id};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) corners.push_back(inner[*it % inner.size()].id);
  return new_face_without_uvs(std::move(corners));
}

}  // namespace

std::vector<std::vector<Face>> ring_edge_face_candidates(std::span<const Vertex> outer,
                                                         std::span<const std::vector<std::size_t>> buckets,
                                                         std::span<const Vertex> inner, std::size_t begin,
                                                         std::size_t end) {
  std::vector<std::vector<Face>> candidates;
  for (std::size_t i = begin; i < end; ++i) {
    // The list is added before any skip, so entry k belongs to outer edge begin + k even when it
    // is empty.
    std::vector<Face>& list = candidates.emplace_back();
    if (i >= buckets.size() || outer.empty() || inner.empty()) continue;
    const std::vector<std::size_t> chain = chain_ring_edge_indices(buckets[i], inner.size());
    if (chain.size() < 2) continue;
    const std::vector<std::size_t> reversed(chain.rbegin(), chain.rend());
    list.push_back(ring_face_from_chain(outer, i, inner, chain));
    Face second = ring_face_from_chain(outer, i, inner, reversed);
    // A chain that reads the same both ways, such as {0, 1, 0}, would give the same face twice.
    if (second.vertex_ids != list.front().vertex_ids) list.push_back(std::move(second));
  }
  return candidates;
}

}  // namespace rulka
