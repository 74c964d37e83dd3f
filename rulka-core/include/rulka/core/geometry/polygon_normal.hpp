#pragma once
// Unit normal of a polygon given by its corner positions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

// v divided by its length, or zero when the length is at most the float
// epsilon.
Vector3 unit_or_zero(Vector3 v);

// v divided by its length, for a direction the caller has already found
// sound by a test in step with the size of what it measures (a Newell sum
// or a cross product of a small face is far shorter than the float epsilon
// and still a direction); zero only for a zero or not finite length.
Vector3 unit_direction(Vector3 v);

// Newell's normal (right-hand rule over the corner order); when that is
// degenerate (its squared length at most polygon_detail::normal_floor), the
// first fan triangle from corner 0 that is not. Nothing for fewer than 3
// corners or a fully degenerate polygon.
std::optional<Vector3> polygon_unit_normal(std::span<const Vector3> corners);

// The same for the `n` corners at(0) .. at(n - 1), for callers that hold
// corners as indices: no list of positions is made.
template <class At>
std::optional<Vector3> polygon_unit_normal_at(std::size_t n, At&& at);

// Whether polygon_unit_normal finds a normal for these corners: the same sums
// in the same order, without making the normal unit length.
template <class At>
bool polygon_has_normal_at(std::size_t n, At&& at);

namespace polygon_detail {

// The squared length a normal's direction (twice an area) must pass: 1e-12,
// or less for a small polygon whose area is a shape's and not a sliver's
// (at least 1/100 of n x the sum of its squared sides) and beyond the
// rounding of its place: every float position is off by up to half a step
// of its largest coordinate `largest`, and each of Newell's products carries
// twice that coordinate, so a sum is trusted from 2^-20 of `largest` times
// the perimeter on, bounded by sqrt(n x the sum of the squared sides). A
// small part thus has the normals it would have at a larger size.
inline double normal_floor(float largest, std::size_t n, float side_squares) {
  const double reach = static_cast<double>(largest);
  const double spread = static_cast<double>(n) * static_cast<double>(side_squares);
  return std::min(static_cast<double>(1e-12f), std::max(0x1p-40 * reach * reach * spread, 1e-4 * spread * spread));
}

// Newell's sum in corner order, with what normal_floor needs of the
// corners: their largest coordinate and their squared sides' sum.
struct NewellSum {
  Vector3 sum{};
  float largest = 0.0f;
  float side_squares = 0.0f;
};

template <class At>
NewellSum newell_sum(std::size_t n, At& at) {
  NewellSum newell;
  const Vector3 first = at(0);
  Vector3 p = first;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 q = i + 1 == n ? first : at(i + 1);
    newell.sum.x += (p.y - q.y) * (p.z + q.z);
    newell.sum.y += (p.z - q.z) * (p.x + q.x);
    newell.sum.z += (p.x - q.x) * (p.y + q.y);
    newell.largest = std::max({newell.largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const Vector3 side = q - p;
    newell.side_squares += dot(side, side);
    p = q;
  }
  return newell;
}

// Newell's sum in corner order, or the first fan triangle's cross product
// that is not degenerate; nothing when neither is.
template <class At>
std::optional<Vector3> normal_direction(std::size_t n, At& at) {
  if (n < 3) return std::nullopt;
  const NewellSum newell = newell_sum(n, at);
  if (fused_length_squared(newell.sum) > normal_floor(newell.largest, n, newell.side_squares)) return newell.sum;
  const Vector3 origin = at(0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const Vector3 a = at(k) - origin;
    const Vector3 b = at(k + 1) - origin;
    const Vector3 c = b - a;
    const Vector3 fan = cross(a, b);
    if (fused_length_squared(fan) > normal_floor(newell.largest, 3, dot(a, a) + dot(b, b) + dot(c, c))) return fan;
  }
  return std::nullopt;
}

}  // namespace polygon_detail

template <class At>
std::optional<Vector3> polygon_unit_normal_at(std::size_t n, At&& at) {
  const auto direction = polygon_detail::normal_direction(n, at);
  if (!direction) return std::nullopt;
  // Not unit_or_zero: a small face's direction may be shorter than its
  // epsilon and is still sound.
  return *direction / fused_length(*direction);
}

template <class At>
bool polygon_has_normal_at(std::size_t n, At&& at) {
  return polygon_detail::normal_direction(n, at).has_value();
}

}  // namespace rulka
