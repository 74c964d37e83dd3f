/*
 * Builds faces between two vertex loops and measures how well loops line up. Loops of equal length
 * go straight to the quad zipper. For unequal lengths, the sides of B are grouped under the sides
 * of A they lie closest to, each group yields candidate faces, and a search picks one combination
 * of them. The remaining functions rotate one loop to match another, or give a cost built from
 * squared distances for a loop offset or a single quad.
 */
#include "rulka/core/modeling/loop_pairing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/closing_face_search.hpp"
#include "rulka/core/modeling/loop_offset.hpp"
#include "rulka/core/modeling/ring_pairing.hpp"

namespace rulka {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

float squared_distance(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  return dot(d, d);
}

Vector3 side_midpoint(std::span<const Vertex> loop, std::size_t i) {
  return (loop[i].position + loop[(i + 1) % loop.size()].position) * 0.5f;
}

}  // namespace

std::vector<Face> pair_ring_loops(std::span<const Vertex> a, std::span<const Vertex> b) {
  const std::size_t na = a.size(), nb = b.size();
  // An empty result stands for failure here and below, where a side without candidates also ends
  // the pairing.
  if (na <= 2 || nb <= 2) return {};
  if (na == nb) return zip_ring_quads(a, b, 0, na);

  // buckets[i] holds the B sides paired with side i of A. After the two passes no bucket is empty
  // and no B side is left out; a B side can sit in several buckets, once by its own choice and
  // again as a filler.
  std::vector<std::vector<std::size_t>> buckets(na);
  for (std::size_t j = 0; j < nb; ++j) {
    const Vector3 m = side_midpoint(b, j);
    std::size_t nearest = 0;
    float nearest_distance = 0;
    for (std::size_t i = 0; i < na; ++i) {
      const Vector3 start = a[i].position;
      const Vector3 s = a[(i + 1) % na].position - start;
      // Closest point on the side, with the projection clamped to its ends. For a side from
      // (0,0,0) to (2,0,0) and m = (3,1,0), 6 / 4 = 1.5 becomes 1, so the squared distance is 2.
      // The floor of 1e-6 keeps a zero-length side from dividing by zero.
      const float t = std::clamp(dot(m - start, s) / std::max(dot(s, s), 1e-6f), 0.0f, 1.0f);
      const float d = squared_distance(m, start + s * t);
      if (i == 0 || total_order_less(d, nearest_distance)) {
        nearest = i;
        nearest_distance = d;
      }
    }
    buckets[nearest].push_back(j);
  }
  // Second pass for the A sides that no B side chose. They borrow the B side with the nearest
  // midpoint, which also stays in the bucket it already had.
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
    // The first pass filled the buckets in rising index order, so the stable sort leaves B sides
    // with equal keys in loop order.
    std::stable_sort(buckets[i].begin(), buckets[i].end(), [&](std::size_t x, std::size_t y) {
      return loop_edges_along_edge_less(b, start, direction, scale, x, y);
    });
  }
  std::vector<std::vector<Face>> candidates = ring_edge_face_candidates(a, buckets, b, 0, na);
  if (std::ranges::any_of(candidates, [](const auto& list) { return list.empty(); })) return {};
  // Loop B as one polygon counts each of its sides once; A's sides are the
  // band's boundary, used once.
  Face outline;
  outline.vertex_ids.reserve(nb);
  for (const Vertex& v : b) outline.vertex_ids.push_back(v.id);
  EdgeKeySet boundary;
  for (std::size_t i = 0; i < na; ++i) boundary.insert(make_edge_key(a[i].id, a[(i + 1) % na].id));
  return search_closing_face_combination(candidates, outline, boundary).faces;
}

// Compares midpoints by their projection on direction. With scale as the squared length of
// direction, the key is 0 at start and 1 at the far end; scale must be positive, since a negative
// one would reverse the order.
bool loop_edges_along_edge_less(std::span<const Vertex> loop, Vector3 start, Vector3 direction, float scale,
                                std::size_t i, std::size_t j) {
  const auto key = [&](std::size_t k) {
    const Vector3 m = side_midpoint(loop, k) - start;
    return std::fma(m.x, direction.x, std::fma(m.y, direction.y, m.z * direction.z)) / scale;
  };
  return total_order_less(key(i), key(j));
}

// Rotates the loop without changing its direction: with four points and a best offset of 2, the
// result is points 2, 3, 0, 1. A loop longer than the reference comes back unchanged.
std::vector<Vector3> align_loop_start(std::span<const Vector3> reference, std::span<const Vector3> loop) {
  const std::size_t n = loop.size();
  if (n <= 1 || reference.size() < n) return {loop.begin(), loop.end()};
  const std::span<const Vector3> loops[] = {loop};
  const std::size_t best = best_loop_match(loops, reference)->offset;
  std::vector<Vector3> rotated;
  rotated.reserve(n);
  for (std::size_t k = 0; k < n; ++k) rotated.push_back(loop[(best + k) % n]);
  return rotated;
}

// Pairs points[i] with the id at offset + i, wrapping around. No ids cost 0 even without
// positions, because that test comes first; an unplaced id or too few points gives no cost at all.
std::optional<float> loop_alignment_cost(std::span<const Uuid> ids, std::span<const Vector3> points, std::size_t offset,
                                         const IdMap<Vector3>& positions) {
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

// Only sides 1-2 and 3-0 add their length to the cost. Bad shapes stay comparable through large
// penalties, while a wrong corner count or an unplaced id gives the largest float.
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
    // Both products must be clearly negative, so sides that merely touch do not count. For
    // (0,0)-(2,2) against (0,2)-(2,0) the first is 4 * -4 = -16, and so is the second.
    return cr(s0, s1, t0) * cr(s0, s1, t1) < -1e-6f && cr(t0, t1, s0) * cr(t0, t1, s1) < -1e-6f;
  };
  if (crossing(p[1], p[2], p[3], p[0]) || crossing(p[0], p[1], p[2], p[3])) cost += 1e8f;
  return cost;
}

}  // namespace rulka
