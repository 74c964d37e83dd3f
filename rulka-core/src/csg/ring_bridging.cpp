/*
 * Fills the strip between two vertex rings with faces. Rings of equal size are zipped corner to
 * corner; a four-cornered first ring is tried with a grid of slabs in its plane; whatever remains,
 * including a grid that does not fit, gets one face per side of the first ring. The grid path
 * sends its quads one by one through a shared context that maps plane points to vertex ids, so
 * neighbouring quads meet in the same vertices. It alone can create new vertices, which are
 * returned along with the faces; the nearest-side band uses just the ids of the two rings.
 */
#include "rulka/core/csg/ring_bridging.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/modeling/ring_pairing.hpp"

namespace rulka {

namespace {

// Serves as an absolute length in plane units, and also as the smallest accepted area and the
// slack on a side's parameter.
constexpr float kTolerance = 1e-4f;

std::vector<float> crossing_values(std::span<const Vector2> outline, float x);

Face band_face(std::vector<Uuid> corners) {
  Face face;
  face.id = new_uuid();
  face.vertex_ids = std::move(corners);
  return face;
}

// Sorted in total order, keeping a value only when more than 1e-4 above the
// last kept one.
std::vector<float> merged_values(std::vector<float> values) {
  std::stable_sort(values.begin(), values.end(), total_order_less);
  std::vector<float> kept;
  for (const float value : values) {
    // Measured from the last kept value, not the previous one: 0, 0.00008, 0.00016 keeps 0 and
    // 0.00016, so a chain of tiny steps does not collapse into one value.
    if (kept.empty() || value - kept.back() > kTolerance) kept.push_back(value);
  }
  return kept;
}

// max/min that skip a NaN operand.
float max_skip_nan(float a, float b) { return std::fmax(a, b); }
float min_skip_nan(float a, float b) { return std::fmin(a, b); }

// Expects exactly four corners in `a`. An empty result means the grid does not fit, and the caller
// then falls back to the nearest-side band.
std::optional<RingBridge> four_corner_grid_fill(std::span<const Vertex> a, std::span<const Vertex> b) {
  const Vector3 d = a[1].position - a[0].position;
  // The first side becomes the plane's u axis, so one no longer than 0.001 is refused; the negated
  // test turns NaN away too.
  if (!(dot(d, d) > 1e-6f)) return std::nullopt;
  const Vector3 corners[4] = {a[0].position, a[1].position, a[2].position, a[3].position};
  const auto n = polygon_unit_normal(corners);
  if (!n) return std::nullopt;
  PlaneFaceContext context;
  // With v = n x u, the axes u, v and n are right-handed, so an outline counter-clockwise in the
  // plane faces along the first ring's normal.
  context.frame = {a[0].position, unit_or_zero(d), unit_or_zero(cross(*n, unit_or_zero(d)))};
  const auto to_plane = [&](Vector3 p) {
    const Vector3 q = p - context.frame.origin;
    return Vector2{dot(q, context.frame.u), dot(q, context.frame.v)};
  };
  float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
  for (const Vertex& vertex : a) {
    const Vector2 p = to_plane(vertex.position);
    min_x = std::fmin(min_x, p.x);
    max_x = std::fmax(max_x, p.x);
    min_y = std::fmin(min_y, p.y);
    max_y = std::fmax(max_y, p.y);
  }
  std::vector<Vector2> inner;
  inner.reserve(b.size());
  for (const Vertex& vertex : b) {
    const Vector2 p = to_plane(vertex.position);
    // Every inner corner must be clear of the bounds by more than the tolerance, which leaves room
    // for a slab on each side and a quad above and below.
    if (!(min_x + kTolerance < p.x && p.x < max_x - kTolerance && min_y + kTolerance < p.y &&
          p.y < max_y - kTolerance)) {
      return std::nullopt;
    }
    inner.push_back(p);
  }
  // Both rings are registered before any quad is made, so quad corners landing on them take the
  // existing ids. The second ring goes last and wins a shared key.
  for (const Vertex& vertex : a) context.keys.insert_or_assign(plane_point_key(to_plane(vertex.position)), vertex.id);
  for (std::size_t i = 0; i < b.size(); ++i) context.keys.insert_or_assign(plane_point_key(inner[i]), b[i].id);

  // For bounds 0 to 10 and an inner triangle (3,3), (7,3), (5,6), the cuts are 0, 3, 5, 7, 10,
  // giving four slabs.
  std::vector<float> cuts{min_x, max_x};
  for (const Vector2& p : inner) cuts.push_back(p.x);
  cuts = merged_values(std::move(cuts));

  RingBridge bridge;
  const auto add = [&](std::vector<Vector2> quad) {
    if (auto face = face_from_plane_points(context, std::move(quad))) bridge.band_faces.push_back(std::move(*face));
  };
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const float x0 = cuts[k], x1 = cuts[k + 1];
    if (!(x1 - x0 > kTolerance)) continue;
    // Halfway between cuts no inner corner interferes, so this tells how many spans of the inner
    // ring the slab holds.
    const auto middle = ring_spans_at_x(inner, (x0 + x1) * 0.5f, {});
    if (middle.empty()) {
      add({{x0, min_y}, {x1, min_y}, {x1, max_y}, {x0, max_y}});
      continue;
    }
    // A slab edge through a leftmost or rightmost corner of B meets B in
    // that one point: a span of no length there, so the quads above and
    // below close on the corner instead of leaving a sliver open.
    const auto edge_spans = [&](float x) {
      const std::vector<float> values = crossing_values(inner, x);
      if (values.size() == 1 && middle.size() == 1) return std::vector<RingSpan>{{values[0], values[0]}};
      return ring_spans_at_x(inner, x, middle);
    };
    const auto left = edge_spans(x0);
    const auto right = edge_spans(x1);
    // Walks the gaps: below the first span, between spans, above the last. In the slab from 3 to 5
    // of that triangle the left span is 3..3 and the right one 3..6, so the lower quad ends at
    // height 3 and the upper one starts at 3 on the left and 6 on the right.
    for (std::size_t j = 0; j <= middle.size(); ++j) {
      const float low_left = j == 0 ? min_y : left[std::min(j - 1, left.size() - 1)].high;
      const float low_right = j == 0 ? min_y : right[std::min(j - 1, right.size() - 1)].high;
      const float high_left = j < left.size() ? left[j].low : max_y;
      const float high_right = j < right.size() ? right[j].low : max_y;
      if (max_skip_nan(low_left, low_right) < min_skip_nan(high_left, high_right) - kTolerance) {
        add({{x0, low_left}, {x1, low_right}, {x1, high_right}, {x0, high_left}});
      }
    }
  }
  if (bridge.band_faces.empty()) return std::nullopt;
  // The faces may name these vertices, so they have to travel with the bridge.
  bridge.new_vertices = std::move(context.new_vertices);
  return bridge;
}

std::vector<Face> nearest_edge_band(std::span<const Vertex> a, std::span<const Vertex> b) {
  const std::size_t na = a.size();
  std::vector<std::vector<std::size_t>> buckets(na);
  const auto side = [&](std::size_t k) { return a[(k + 1) % na].position - a[k].position; };
  // The floor keeps a side of no length from causing a division by zero.
  const auto side_scale = [&](std::size_t k) { return std::max(length_squared(side(k)), 1e-6f); };
  for (std::size_t i = 0; i < b.size(); ++i) {
    const Vector3 q = b[i].position;
    std::size_t best = 0;
    float best_distance = 0;
    for (std::size_t k = 0; k < na; ++k) {
      const Vector3 d = side(k);
      // Clamping measures to the side itself, not its endless line: for a side (0,0,0) to (4,0,0)
      // and a point (6,1,0), 24/16 = 1.5 becomes 1 and the squared distance is 5.
      const float t = std::clamp(dot(q - a[k].position, d) / side_scale(k), 0.0f, 1.0f);
      const float distance = length_squared(q - (a[k].position + d * t));
      // A strict comparison, so a corner equally near two sides goes to the earlier one.
      if (k == 0 || total_order_less(distance, best_distance)) {
        best = k;
        best_distance = distance;
      }
    }
    buckets[best].push_back(i);
  }
  std::vector<Face> faces;
  faces.reserve(na);
  for (std::size_t k = 0; k < na; ++k) {
    auto& bucket = buckets[k];
    const Vector3 d = side(k);
    const float scale = side_scale(k);
    // A side that attracted no corner borrows the one nearest its middle and becomes a triangle;
    // without it the face would have two corners. That corner then appears in several faces.
    if (bucket.empty() && !b.empty()) {
      const Vector3 middle = (a[k].position + a[(k + 1) % na].position) * 0.5f;
      std::size_t nearest = 0;
      for (std::size_t i = 1; i < b.size(); ++i) {
        if (total_order_less(length_squared(b[i].position - middle), length_squared(b[nearest].position - middle)))
          nearest = i;
      }
      bucket.push_back(nearest);
    }
    const auto along = [&](std::size_t i) { return dot(b[i].position - a[k].position, d) / scale; };
    std::stable_sort(bucket.begin(), bucket.end(),
                     [&](std::size_t x, std::size_t y) { return total_order_less(along(x), along(y)); });
    std::vector<Uuid> corners{a[k].id, a[(k + 1) % na].id};
    // The first ring's side runs forwards, so the other ring's corners follow backwards: those at
    // 0.2 and 0.7 along are added as 0.7, 0.2, and the outline does not cross itself.
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) corners.push_back(b[*it].id);
    faces.push_back(band_face(std::move(corners)));
  }
  return faces;
}

}  // namespace

namespace {

// Where the vertical line at x meets the outline, sorted and merged.
std::vector<float> crossing_values(std::span<const Vector2> outline, float x) {
  std::vector<float> values;
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 p = outline[i];
    const Vector2 q = outline[(i + 1) % n];
    // A nearly vertical side would make the division below blow up, so it contributes both its end
    // heights instead.
    if (std::fabs(p.x - q.x) <= kTolerance) {
      if (std::fabs(x - p.x) <= kTolerance) {
        values.push_back(p.y);
        values.push_back(q.y);
      }
      continue;
    }
    if (x < std::min(p.x, q.x) - kTolerance || x > std::max(p.x, q.x) + kTolerance) continue;
    const float t = (x - p.x) / (q.x - p.x);
    // A line through a corner meets both sides there and yields the height twice; the merge
    // reduces it to one.
    if (t >= -kTolerance && t <= 1.0001f) values.push_back(p.y + t * (q.y - p.y));
  }
  if (values.size() < 2) return values;
  return merged_values(std::move(values));
}

}  // namespace

std::vector<RingSpan> ring_spans_at_x(std::span<const Vector2> outline, float x, std::span<const RingSpan> fallback) {
  const std::vector<float> values = crossing_values(outline, x);
  const std::vector<RingSpan> copy(fallback.begin(), fallback.end());
  // Crossings pair up as entry and exit: heights 1, 2, 5, 7 give spans 1..2 and 5..7. An odd or
  // too small count cannot be paired, so the caller's fallback is returned.
  if (values.size() < 2 || values.size() % 2 != 0) return copy;
  std::vector<RingSpan> spans;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    if (values[i + 1] - values[i] > kTolerance) spans.push_back({values[i], values[i + 1]});
  }
  return spans;
}

std::optional<Face> face_from_plane_points(PlaneFaceContext& context, std::vector<Vector2> points) {
  // Compared against squared distances, hence the square.
  const float near = kTolerance * kTolerance;
  const auto distance = [](Vector2 p, Vector2 q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
  std::vector<Vector2> kept;
  for (const Vector2 p : points) {
    if (kept.empty() || distance(p, kept.back()) > near) kept.push_back(p);
  }
  if (kept.size() >= 2 && distance(kept.front(), kept.back()) <= near) kept.pop_back();
  if (kept.size() < 3) return std::nullopt;
  float twice_area = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Vector2 p = kept[i], q = kept[(i + 1) % kept.size()];
    twice_area += p.x * q.y - p.y * q.x;
  }
  const float area = 0.5f * twice_area;
  if (!(std::fabs(area) > kTolerance)) return std::nullopt;
  // A negative shoelace sum means clockwise; reversing gives all faces of one plane the same
  // winding.
  if (area < 0) std::reverse(kept.begin(), kept.end());
  std::vector<Uuid> ids =
      plane_points_to_vertex_ids(std::move(kept), context.frame, context.keys, context.new_vertices);
  const IdSet distinct(ids.begin(), ids.end());
  // Points kept apart above can still resolve to one vertex id, and a face naming a vertex twice
  // is refused.
  if (distinct.size() != ids.size()) return std::nullopt;
  return band_face(std::move(ids));
}

RingBridge bridge_cut_rings(std::span<const Vertex> a, std::span<const Vertex> b) {
  if (a.size() == b.size()) {
    if (a.size() < 3) return {};
    return {{}, zip_ring_quads(a, b, 0, a.size())};
  }
  // With no corners in `b` the nearest-side band would produce faces of two corners.
  if (a.empty() || b.empty()) return {};
  if (a.size() == 4) {
    if (auto grid = four_corner_grid_fill(a, b)) return std::move(*grid);
  }
  return {{}, nearest_edge_band(a, b)};
}

}  // namespace rulka
