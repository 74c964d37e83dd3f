/*
 * Moves the corners of a planar polygon inward by an amount and finds the largest amount it takes.
 * Each corner goes to where its two sides, shifted inward, cross again; the corner average serves
 * as the centre that bounds the move. The face functions resolve vertex ids to positions and then
 * use the polygon functions. Output corners keep the order and number of the input, so outer and
 * inner outlines pair up by index.
 */
#include "rulka/core/modeling/polygon_inset.hpp"

#include <algorithm>
#include <cmath>

#include "modeling/inset_corners.hpp"
#include "modeling/side_line_distance.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/polygon_corner_filters.hpp"

namespace rulka {
namespace {

// Needs at least one corner, as the sum is divided by the count.
Vector3 corner_average(std::span<const Vector3> corners) {
  Vector3 sum{};
  for (const Vector3& p : corners) sum += p;
  return sum / static_cast<float>(corners.size());
}

// The length below which the inset counts a side, a move or a corner's
// distance from the centre as none: 1e-4 of a polygon reaching 1 from its
// centre, in step with its size, so that a polygon scaled by any factor
// insets as at 1.
float inset_shortest_length(std::span<const Vector3> corners, Vector3 centre) {
  float reach = 0.0f;
  for (const Vector3& p : corners) reach = std::max(reach, fused_length_squared(p - centre));
  return 1e-4f * std::sqrt(reach);
}

// min that ignores a NaN operand.
float min_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

namespace modeling_detail {

std::optional<float> polygon_inset_limit_along(std::span<const Vector3> corners, Vector3 normal) {
  const std::size_t n = corners.size();
  if (n <= 2) return std::nullopt;
  const PlaneAxes axes = plane_axes_for_normal(normal);
  const PlaneBasis basis{corners.front(), axes.u, axes.v};
  const std::vector<Vector2> flat = project_points_to_frame(corners, basis);
  const Vector3 c = corner_average(corners);
  // The side lines of an outline that bends inward can cut through its interior, so their distance
  // from the centre is no useful bound. The farthest corner's distance is used instead.
  if (n > 3 && !is_convex_polygon(flat)) {
    float e = 0;
    for (const Vector3& p : corners) e = std::max(e, length_of(p - c));
    if (!(e > 1e-4f)) return std::nullopt;
    return 0.95f * e;
  }
  // Taken from the same origin and axes as the basis of the flat outline, so that the centre and
  // the sides can be compared.
  const Vector3 d = c - basis.origin;
  const Vector2 c2{fused_dot(d, basis.u), fused_dot(d, basis.v)};
  const float e = modeling_detail::min_side_line_distance(c2, flat);
  // The distance is infinite when no side was long enough to measure.
  if (!std::isfinite(e) || !(e > 1e-4f)) return std::nullopt;
  return 0.95f * e;
}

}  // namespace modeling_detail

std::optional<float> polygon_inset_limit(std::span<const Vector3> corners) {
  if (corners.size() <= 2) return std::nullopt;
  const auto normal = polygon_unit_normal(corners);
  if (!normal) return std::nullopt;
  return modeling_detail::polygon_inset_limit_along(corners, *normal);
}

// Unit direction square to side a-b, towards the inside, or zero when the side is too short or
// runs along `u`. For a side along +x with `u` along +z, the winding gives +y, the inside of a
// counter-clockwise polygon. The offset of `p` from the side's line is preferred when it agrees
// with that.
Vector3 edge_inward_normal(Vector3 a, Vector3 b, Vector3 p, Vector3 u, float shortest) {
  const float length = length_of(b - a);
  if (!(length > shortest)) return {};
  const Vector3 e = (b - a) / length;
  const Vector3 side = cross(u, e);
  const Vector3 g = p - (a + b) * 0.5f;
  const Vector3 g_perp = g - e * dot(g, e);
  // A point beyond the side's line (the corner average of a polygon that
  // bends around it) does not tell the inside; the winding about U does.
  if (dot(g_perp, g_perp) > shortest * shortest && dot(g_perp, side) > 0.0f) return g_perp / fused_length(g_perp);
  const float squared = dot(side, side);
  if (squared > 1e-8f && std::sqrt(squared) > 1.1920929e-7f) return side / std::sqrt(squared);
  return {};
}

namespace {

// inset_polygon_corner of `cur` between `prev` and `next`; `inward(0)` and
// `inward(1)` give the inward normals of the sides from prev and to next,
// asked for only when needed.
template <class Inward>
Vector3 moved_corner(Vector3 prev, Vector3 cur, Vector3 next, Vector3 centroid, float distance, std::uint8_t mode,
                     float shortest, Inward&& inward) {
  const float lp = length_of(cur - prev);
  const float ln = length_of(next - cur);
  const float dc = length_of(centroid - cur);

  // A negative or NaN distance becomes 0, which leaves the corner in place further down.
  float d = distance > 0 ? distance : 0.0f;
  float limit_factor = 0.95f;
  // Mode 1 also bounds the distance by the two adjacent sides: with sides of 2 and 4, a distance
  // of 1.5 drops to 0.45 * 2 = 0.9.
  if (mode == 1) {
    d = min_ignoring_nan(d, 0.45f * lp);
    d = min_ignoring_nan(d, 0.45f * ln);
    limit_factor = 0.85f;
  }
  if (!(dc > shortest)) return cur;
  d = min_ignoring_nan(d, limit_factor * dc);
  if (!(d > shortest)) return cur;

  // The lower bound on the divisor keeps a side of no length from dividing by zero; its direction
  // then comes out near zero and the cross product below sends the corner to the fallback.
  const Vector3 d1 = (cur - prev) / std::max(lp, shortest);
  const Vector3 d2 = (next - cur) / std::max(ln, shortest);
  const Vector3 u1 = inward(0);
  const Vector3 u2 = inward(1);
  const Vector3 a1 = cur + u1 * d;
  const Vector3 a2 = cur + u2 * d;
  const Vector3 x = cross(d1, d2);
  const float xx = dot(x, x);
  // Sides in line with each other have no single crossing, so the corner moves by d straight
  // towards the centre.
  if (!(xx > 1e-8f)) return cur + (centroid - cur) * d / dc;

  // Solves for the crossing of the two shifted side lines, as a step s along d1 from a1. For
  // corner (2,0) of the square (0,0) to (2,2) and d = 0.5, a1 is (2,0.5), a2 is (1.5,0) and s is
  // -0.5, giving (1.5,0.5).
  const float s = dot(cross(a2 - a1, d2), x) / xx;
  Vector3 moved = a1 + d1 * s;
  // At a sharp corner the crossing lies much farther away than d, so the move is shortened, in the
  // same direction, to stay below the distance to the centre.
  const float cap = 0.95f * dc;
  if (cap > shortest) {
    const Vector3 move = moved - cur;
    const float move_length = length_of(move);
    if (move_length > cap) moved = cur + move / move_length * cap;
  }
  return moved;
}

}  // namespace

Vector3 inset_polygon_corner(std::span<const Vector3> corners, std::size_t i, Vector3 centroid, Vector3 normal,
                             float distance, std::uint8_t mode) {
  const std::size_t k = corners.size();
  const Vector3 cur = corners[i];
  const Vector3 prev = corners[(i + k - 1) % k];
  const Vector3 next = corners[(i + 1) % k];
  const float shortest = inset_shortest_length(corners, centroid);
  return moved_corner(prev, cur, next, centroid, distance, mode, shortest, [&](int side) {
    return side == 0 ? edge_inward_normal(prev, cur, centroid, normal, shortest)
                     : edge_inward_normal(cur, next, centroid, normal, shortest);
  });
}

namespace modeling_detail {

// `corners` must not view `out`: appending may reallocate it while the corners are still being
// read.
void append_inset_polygon_corners_along(std::span<const Vector3> corners, Vector3 normal, float amount,
                                        std::uint8_t mode, std::vector<Vector3>& out) {
  const std::size_t n = corners.size();
  const Vector3 c = corner_average(corners);
  const float shortest = inset_shortest_length(corners, c);
  // Each side's inward normal serves the corners at both its ends: kept from
  // one corner to the next, and the last side (into corner 0) for the last.
  std::optional<Vector3> into;
  std::optional<Vector3> into_first;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 prev = corners[(i + n - 1) % n];
    const Vector3 cur = corners[i];
    const Vector3 next = corners[(i + 1) % n];
    std::optional<Vector3> out_of;
    out.push_back(moved_corner(prev, cur, next, c, amount, mode, shortest, [&](int side) {
      if (side == 0) {
        // Empty at corner 0, and also after a corner that returned before asking for its sides.
        if (!into) into = edge_inward_normal(prev, cur, c, normal, shortest);
        return *into;
      }
      if (i + 1 == n && into_first) return *into_first;
      out_of = edge_inward_normal(cur, next, c, normal, shortest);
      return *out_of;
    }));
    // Must come before `into` is replaced: it still holds the side from the last corner into
    // corner 0, which the last corner needs as its outgoing side.
    if (i == 0) into_first = into;
    into = out_of;
  }
}

void append_inset_polygon_corners(std::span<const Vector3> corners, float amount, std::uint8_t mode,
                                  std::vector<Vector3>& out) {
  if (corners.empty()) return;
  const auto normal = polygon_unit_normal(corners);
  if (!normal) {
    // Without a normal there is no inside to move to, so the corners are appended unchanged and
    // the caller still gets one per input corner.
    out.insert(out.end(), corners.begin(), corners.end());
    return;
  }
  append_inset_polygon_corners_along(corners, *normal, amount, mode, out);
}

}  // namespace modeling_detail

std::vector<Vector3> inset_polygon_corners(std::span<const Vector3> corners, float amount, std::uint8_t mode) {
  std::vector<Vector3> moved;
  moved.reserve(corners.size());
  modeling_detail::append_inset_polygon_corners(corners, amount, mode, moved);
  return moved;
}

std::optional<float> face_inset_limit(const Face& face, const IdMap<Vector3>& positions) {
  const auto corners = resolve_face_positions(face, positions);
  if (!corners) return std::nullopt;
  return polygon_inset_limit(*corners);
}

std::optional<InsetOutline> inset_face_outline(const Face& face, const IdMap<Vector3>& positions, float amount) {
  auto corners = resolve_face_positions(face, positions);
  if (!corners) return std::nullopt;
  const auto limit = polygon_inset_limit(*corners);
  if (!limit) return std::nullopt;
  // The limit is positive whenever it exists, so the clamp's bounds are in order. An amount of 5
  // on a 2 by 2 square becomes 0.95.
  const float clamped = std::clamp(amount, 0.0f, *limit);
  std::vector<Vector3> inner = inset_polygon_corners(*corners, clamped, 0);
  if (inner.size() < 3) return std::nullopt;
  return InsetOutline{std::move(*corners), std::move(inner)};
}

}  // namespace rulka
