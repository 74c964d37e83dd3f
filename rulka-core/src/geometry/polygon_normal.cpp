/*
 * Normalises vectors, giving zero where the length is unusable, and finds polygon normals from
 * corner spans.
 */
#include "rulka/core/geometry/polygon_normal.hpp"

#include <cmath>

#include "rulka/base/float.hpp"

namespace rulka {

Vector3 unit_or_zero(Vector3 v) {
  const float length = fused_length(v);
  // The negated test also sends a NaN length to zero.
  if (!(length > kFloatEpsilon)) return {};
  return v / length;
}

Vector3 unit_direction(Vector3 v) {
  const float length = fused_length(v);
  // Unlike unit_or_zero, this keeps any positive finite length, however small.
  if (!(length > 0.0f) || !std::isfinite(length)) return {};
  return v / length;
}

std::optional<Vector3> polygon_unit_normal(std::span<const Vector3> corners) {
  return polygon_unit_normal_at(corners.size(), [&](std::size_t i) { return corners[i]; });
}

}  // namespace rulka
