/*
 * Sums the unsigned areas of the triangles fanned out from the first corner, in space or in UV, so
 * winding does not matter and fewer than three corners give 0.
 */
#include "rulka/core/uv/uv_fan_area.hpp"

#include <cmath>

namespace rulka {

float polygon_fan_area(std::span<const Vector3> corners) {
  float area = 0;
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const Vector3 c = cross(corners[i] - corners[0], corners[i + 1] - corners[0]);
    area += 0.5f * std::sqrt(dot(c, c));
  }
  return area;
}

float uv_fan_area(std::span<const Vector2> corners) {
  float area = 0;
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const Vector2 a = corners[i] - corners[0], b = corners[i + 1] - corners[0];
    area += 0.5f * std::fabs(a.x * b.y - a.y * b.x);
  }
  return area;
}

}  // namespace rulka
