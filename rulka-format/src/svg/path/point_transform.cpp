#include "rulka/format/svg/point_transform.hpp"

#include <cmath>
#include <utility>

#include "rulka/format/svg/path_data.hpp"
#include "svg/solid.hpp"

namespace rulka::format {
namespace {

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

// About the first point and in doubles: the terms x_i y_(i+1) of an outline
// far from the origin are huge beside its area, and summed in floats they
// left nothing of a unit square at (10000, 10000).
float svg_path_signed_area(const SvgPath& path) {
  if (path.empty()) return 0.0f;
  const double x0 = path.front().x, y0 = path.front().y;
  double sum = 0;
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const double px = path[i].x - x0, py = path[i].y - y0;
    const double qx = path[i + 1].x - x0, qy = path[i + 1].y - y0;
    sum += px * qy - py * qx;
  }
  return static_cast<float>(sum * 0.5);
}

std::vector<SvgPath> transform_svg_paths(std::vector<SvgPath> paths, const SvgTransform& m) {
  return move_paths(
      std::move(paths),
      [&](Vector2 p) {
        return Vector2{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
      },
      [](const SvgPath& path) {
        // An outline crossing itself can fill area its signed area cancels:
        // the bow-tie's lobes wind opposite ways and sum to nothing. One too
        // complex to tell is kept, for the fill to refuse by name.
        if (svg_path_signed_area(path) != 0.0f) return true;
        const SvgPath* one = &path;
        return !svg_fill_work(std::span(one, 1)) || svg_nonzero_area(path) > 0;
      });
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
