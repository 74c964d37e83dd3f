/*
 * Builds unit axes and frames from vectors that may be short or parallel. Inputs and normalized
 * results pass through usable, which asks for a length above 0.001; the frame builders then return
 * nothing, while normalized_sum_direction falls back to a perpendicular.
 */
#include "rulka/core/geometry/frames.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {
namespace {

bool usable(Vector3 v) { return fused_length_squared(v) > 1e-6f; }

Vector3 perpendicular_to(Vector3 v) {
  const Vector3 unit = usable(v) ? unit_or_zero(v) : Vector3{0, 0, 1};
  // Crossing with a nearly parallel axis would give almost zero, so a vector close to y is crossed
  // with x instead.
  const Vector3 auxiliary = std::fabs(unit.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  return unit_or_zero(cross(unit, auxiliary));
}

}  // namespace

std::optional<Axes3> unit_axes(Vector3 x, Vector3 y, Vector3 z) {
  const Axes3 axes{unit_or_zero(x), unit_or_zero(y), unit_or_zero(z)};
  if (!usable(axes.x) || !usable(axes.y) || !usable(axes.z)) return std::nullopt;
  return axes;
}

std::optional<Axes3> orthonormal_frame_from_axes(Vector3 first, Vector3 second) {
  if (!usable(first) || !usable(second)) return std::nullopt;
  const Vector3 z = unit_or_zero(second);
  // The second vector fixes z exactly; the first only gives x its side, after losing its part
  // along z.
  const Vector3 x = unit_or_zero(first - z * fused_dot(first, z));
  if (!usable(x)) return std::nullopt;
  const Vector3 y = unit_or_zero(cross(z, x));
  return unit_axes(x, y, z);
}

Vector3 normalized_sum_direction(std::span<const Vector3> vectors, const std::optional<Vector3>& hint) {
  Vector3 sum{};
  for (const Vector3& v : vectors) sum += v;
  if (!usable(sum)) return perpendicular_to(hint.value_or(Vector3{0, 0, 1}));
  const Vector3 n = unit_or_zero(sum);
  if (!hint) return n;
  const Vector3 h = unit_or_zero(*hint);
  // With a hint, the result is made perpendicular to it, and a sum parallel to the hint leaves
  // nothing usable here.
  const Vector3 g = n - h * fused_dot(n, h);
  if (usable(g)) return unit_or_zero(g);
  return perpendicular_to(*hint);
}

}  // namespace rulka
