/*
 * Tests on flat outlines that tell real corners from straight points, bent outlines from convex
 * ones, and how far a point is from the outline's side lines. Indices wrap modulo the point count,
 * so the last point joins the first. Missing outlines pass through as empty results, which lets
 * the optional-taking functions be chained without checks between them.
 */
#include "rulka/core/modeling/polygon_corner_filters.hpp"

#include <cmath>
#include <limits>

#include "modeling/side_line_distance.hpp"

namespace rulka {

namespace modeling_detail {

// Distances are to the infinite lines through the sides, not to the segments. Sides of 1e-4 or
// less are skipped since they give no direction; if none is left the result is infinity, which
// callers must test for.
float min_side_line_distance(Vector2 point, std::span<const Vector2> polygon) {
  float best = std::numeric_limits<float>::infinity();
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = polygon[i];
    const Vector2 d = polygon[(i + 1) % n] - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 1e-4f)) continue;
    const float distance = std::fabs(d.x * (point.y - a.y) - d.y * (point.x - a.x)) / length;
    if (distance < best) best = distance;
  }
  return best;
}

}  // namespace modeling_detail

bool is_convex_polygon(std::span<const Vector2> polygon) {
  const std::size_t n = polygon.size();
  if (n < 4) return true;
  // The first clear turn fixes the winding, so either orientation passes; nearly straight points
  // have no say.
  float sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 prev = polygon[(i + n - 1) % n];
    const Vector2 cur = polygon[i];
    const Vector2 next = polygon[(i + 1) % n];
    const float turn = (cur.x - prev.x) * (next.y - cur.y) - (next.x - cur.x) * (cur.y - prev.y);
    if (!(std::fabs(turn) > 1e-4f)) continue;
    if (sign == 0) {
      sign = turn > 0 ? 1.0f : -1.0f;
    } else if (turn * sign < -1e-4f) {
      return false;
    }
  }
  return true;
}

std::optional<std::vector<Vector2>> keep_if_convex_polygon(const std::optional<std::vector<Vector2>>& polygon) {
  if (!polygon || !is_convex_polygon(*polygon)) return std::nullopt;
  return polygon;
}

float max_safe_inset_distance(const std::optional<Vector2>& point, float fallback, std::span<const Vector2> polygon) {
  if (!point) return fallback;
  // The 5% margin keeps the inset short of the point: at the centre of a 2 by 2 square the
  // distance is 1 and the result 0.95.
  return 0.95f * modeling_detail::min_side_line_distance(*point, polygon);
}

bool is_polygon_corner(std::span<const Vector2> polygon, std::size_t i) {
  const std::size_t n = polygon.size();
  const Vector2 prev = polygon[(i + n - 1) % n];
  const Vector2 cur = polygon[i];
  const Vector2 next = polygon[(i + 1) % n];
  const Vector2 a = cur - prev;
  const Vector2 b = next - cur;
  const float la = std::sqrt(a.x * a.x + a.y * a.y);
  const float lb = std::sqrt(b.x * b.x + b.y * b.y);
  if (!(la > 1e-6f) || !(lb > 1e-6f)) return false;
  // With unit directions the cross product is the sine of the turn, so the test does not depend on
  // the outline's size.
  const Vector2 ua{a.x / la, a.y / la};
  const Vector2 ub{b.x / lb, b.y / lb};
  return std::fabs(ua.x * ub.y - ua.y * ub.x) > 1e-4f;
}

std::vector<std::size_t> filter_polygon_corners(const std::optional<std::vector<Vector2>>& polygon) {
  if (!polygon) return {};
  const std::size_t n = polygon->size();
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  if (n <= 2) return all;
  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < n; ++i) {
    if (is_polygon_corner(*polygon, i)) corners.push_back(i);
  }
  // Fewer than three corners enclose nothing, so the full index list is returned instead. A square
  // with one extra point halfway along a side gives four of its five indices.
  return corners.size() < 3 ? all : corners;
}

bool face_corner_edge_in_set(std::span<const Uuid> face_vertex_ids, std::size_t i, const EdgeKeySet& keys) {
  if (keys.empty()) return false;
  const std::size_t n = face_vertex_ids.size();
  return keys.contains(make_edge_key(face_vertex_ids[i], face_vertex_ids[(i + 1) % n]));
}

}  // namespace rulka
