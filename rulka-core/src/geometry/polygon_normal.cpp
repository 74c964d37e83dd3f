#include "rulka/core/geometry/polygon_normal.hpp"

#include <cmath>

#include "rulka/base/float.hpp"

namespace rulka {

Vector3 unit_or_zero(Vector3 v) {
  const float length = fused_length(v);
  if (!(length > kFloatEpsilon)) return {};
  return v / length;
}

std::optional<Vector3> polygon_unit_normal(std::span<const Vector3> corners) {
  const std::size_t n = corners.size();
  if (n < 3) return std::nullopt;
  Vector3 sum{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 p = corners[i];
    const Vector3 q = corners[(i + 1) % n];
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
  }
  if (fused_length_squared(sum) > 1e-12f) return unit_or_zero(sum);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const Vector3 fan = cross(corners[k] - corners[0], corners[k + 1] - corners[0]);
    if (fused_length_squared(fan) > 1e-12f) return unit_or_zero(fan);
  }
  return std::nullopt;
}

}  // namespace rulka
