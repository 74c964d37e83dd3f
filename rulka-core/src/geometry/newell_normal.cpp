/*
 * Sums a term per polygon side, closing from the last point to the first, and normalizes the
 * result.
 */
#include "rulka/core/geometry/newell_normal.hpp"

namespace rulka {

std::optional<Vector3> compute_newell_normal(std::span<const Vector3> points) {
  const std::size_t n = points.size();
  if (n < 3) return std::nullopt;
  Vector3 sum{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 p = points[i];
    const Vector3 q = points[(i + 1) % n];
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
  }
  const float length = fused_length(sum);
  // A counter-clockwise unit square in the xy plane sums to (0, 0, 2), giving +z.
  if (!(length > 1e-6f)) return std::nullopt;
  return sum / length;
}

}  // namespace rulka
