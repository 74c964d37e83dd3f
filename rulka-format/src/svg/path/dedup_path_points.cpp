#include "rulka/format/svg/path_data.hpp"

namespace rulka::format {
namespace {

constexpr float kCoincidentSquared = 1e-10f;

float squared_distance(Vector2 a, Vector2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<Vector2> dedup_path_points(std::vector<Vector2> points) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Written so that a NaN distance fails the test and drops the point.
    if (kept == 0 || squared_distance(points[i], points[kept - 1]) > kCoincidentSquared) points[kept++] = points[i];
  }
  points.resize(kept);
  if (points.size() >= 2 && squared_distance(points.back(), points.front()) <= kCoincidentSquared) {
    points.pop_back();
  }
  return points;
}

}  // namespace rulka::format
