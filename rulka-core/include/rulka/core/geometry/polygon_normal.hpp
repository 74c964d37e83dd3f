#pragma once
// Unit normal of a polygon given by its corner positions.
#include <cstddef>
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

// v divided by its length, or zero when the length is at most the float
// epsilon.
Vector3 unit_or_zero(Vector3 v);

// Newell's normal (right-hand rule over the corner order); when that is
// degenerate (|N|^2 <= 1e-12), the first fan triangle from corner 0 that is
// not. Nothing for fewer than 3 corners or a fully degenerate polygon.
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

// Newell's sum in corner order, or the first fan triangle's cross product
// that is not degenerate; nothing when neither is.
template <class At>
std::optional<Vector3> normal_direction(std::size_t n, At& at) {
  if (n < 3) return std::nullopt;
  Vector3 sum{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 p = at(i);
    const Vector3 q = at(i + 1 == n ? 0 : i + 1);
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
  }
  if (fused_length_squared(sum) > 1e-12f) return sum;
  const Vector3 origin = at(0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const Vector3 fan = cross(at(k) - origin, at(k + 1) - origin);
    if (fused_length_squared(fan) > 1e-12f) return fan;
  }
  return std::nullopt;
}

}  // namespace polygon_detail

template <class At>
std::optional<Vector3> polygon_unit_normal_at(std::size_t n, At&& at) {
  const auto direction = polygon_detail::normal_direction(n, at);
  if (!direction) return std::nullopt;
  return unit_or_zero(*direction);
}

template <class At>
bool polygon_has_normal_at(std::size_t n, At&& at) {
  return polygon_detail::normal_direction(n, at).has_value();
}

}  // namespace rulka
