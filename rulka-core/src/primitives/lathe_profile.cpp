#include "rulka/core/primitives/lathe_profile.hpp"

#include <algorithm>

namespace rulka {

namespace {

// A NaN coordinate fails the comparison and becomes 0 as well.
float at_least_zero(float v) { return v > 0.0f ? v : 0.0f; }

// 0.5 (2B + (C - A) t + (2A - 5B + 4C - D) t^2 + (-A + 3B - 3C + D) t^3).
float catmull_rom(float a, float b, float c, float d, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f *
         (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (-a + 3.0f * b - 3.0f * c + d) * t3);
}

}  // namespace

std::vector<Vector2> smooth_lathe_profile(std::span<const Vector2> points, std::uint8_t steps) {
  const std::size_t m = points.size();
  if (m <= 1 || steps <= 1) return {points.begin(), points.end()};
  std::vector<Vector2> out;
  out.reserve((m - 1) * steps + 1);
  out.push_back(points[0]);
  for (std::size_t j = 0; j + 1 < m; ++j) {
    const Vector2 a = points[j == 0 ? 0 : j - 1];
    const Vector2 b = points[j];
    const Vector2 c = points[j + 1];
    const Vector2 d = points[std::min(j + 2, m - 1)];
    for (std::uint32_t s = 1; s <= steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(steps);
      out.push_back(
          {at_least_zero(catmull_rom(a.x, b.x, c.x, d.x, t)), at_least_zero(catmull_rom(a.y, b.y, c.y, d.y, t))});
    }
  }
  return out;
}

}  // namespace rulka
