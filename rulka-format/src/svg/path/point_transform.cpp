#include "rulka/format/svg/point_transform.hpp"

#include <cmath>
#include <utility>

#include "rulka/format/svg/path_data.hpp"

namespace rulka::format {
namespace {

constexpr float kMinArea = 1e-6f;

// Moves every point, deduplicates, and keeps the outlines `keep` accepts.
template <class Map, class Keep>
std::vector<SvgPath> move_paths(std::vector<SvgPath> paths, Map&& map, Keep&& keep) {
  std::vector<SvgPath> kept;
  kept.reserve(paths.size());
  for (SvgPath& path : paths) {
    for (Vector2& point : path) point = map(point);
    SvgPath moved = dedup_path_points(std::move(path));
    if (moved.size() > 2 && keep(moved)) kept.push_back(std::move(moved));
  }
  return kept;
}

}  // namespace

float svg_path_signed_area(const SvgPath& path) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Vector2 p = path[i];
    const Vector2 q = path[(i + 1) % path.size()];
    sum += p.x * q.y - p.y * q.x;
  }
  return sum * 0.5f;
}

std::vector<SvgPath> transform_svg_paths(std::vector<SvgPath> paths, const SvgTransform& m) {
  return move_paths(
      std::move(paths),
      [&](Vector2 p) {
        return Vector2{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
      },
      [](const SvgPath& path) { return std::fabs(svg_path_signed_area(path)) > kMinArea; });
}

std::vector<SvgPath> place_svg_paths_on_plane(std::vector<SvgPath> paths, const SvgPlanePlacement& placement) {
  return move_paths(
      std::move(paths),
      [&](Vector2 p) {
        return Vector2{static_cast<float>((p.x - placement.origin_x) * placement.scale),
                       static_cast<float>((placement.origin_y - p.y) * placement.scale)};
      },
      [](const SvgPath&) { return true; });
}

}  // namespace rulka::format
