// Which contour of a shape lies inside which. Candidates are taken in order
// of increasing absolute area, so the first one that holds a contour's first
// point is its parent; a bounding-box test keeps the crossing test for the
// few candidates that can hold the point at all.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "rulka/base/float.hpp"
#include "svg/solid.hpp"

namespace rulka::format {
namespace {

struct Box {
  float min_x, min_y, max_x, max_y;
};

Box box_of(const SvgPath& contour) {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Vector2& p : contour) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

}  // namespace

bool svg_point_in_contour(Vector2 p, std::span<const Vector2> contour) {
  bool inside = false;
  const std::size_t n = contour.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = contour[i];
    const Vector2 b = contour[i + 1 == n ? 0 : i + 1];
    if ((p.y < a.y) == (p.y < b.y)) continue;
    // a.y != b.y here, and (p.y - a.y) / (b.y - a.y) lies in [0, 1]: no
    // tolerance is needed, whatever the drawing's scale.
    const double t = (static_cast<double>(p.y) - a.y) / (static_cast<double>(b.y) - a.y);
    const double x = a.x + t * (static_cast<double>(b.x) - a.x);
    if (p.x < x) inside = !inside;
  }
  return inside;
}

std::vector<std::optional<std::size_t>> find_containing_contours(std::span<const SvgPath> contours,
                                                                 std::span<const float> areas) {
  const std::size_t n = contours.size();
  std::vector<std::optional<std::size_t>> parents(n);
  if (n < 2) return parents;

  // Ranks: ascending absolute area, index order on ties, NaN areas last
  // (they never contain anything).
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<float> magnitude(n);
  for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::fabs(areas[i]);
  std::ranges::stable_sort(order,
                           [&](std::size_t a, std::size_t b) { return total_order_less(magnitude[a], magnitude[b]); });
  std::vector<float> ranked_magnitude(n);
  std::vector<Box> boxes(n);
  Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (std::size_t rank = 0; rank < n; ++rank) {
    ranked_magnitude[rank] = magnitude[order[rank]];
    boxes[rank] = box_of(contours[order[rank]]);
    all = {std::min(all.min_x, boxes[rank].min_x), std::min(all.min_y, boxes[rank].min_y),
           std::max(all.max_x, boxes[rank].max_x), std::max(all.max_y, boxes[rank].max_y)};
  }

  // A grid over the boxes, ranks ascending in every cell. Boxes spanning
  // many cells go to one list of their own instead, so nested outlines do
  // not fill the whole grid.
  const auto side = static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(n)), 1.0, 1024.0));
  const double width = static_cast<double>(all.max_x) - all.min_x;
  const double height = static_cast<double>(all.max_y) - all.min_y;
  const double scale_x = width > 0 ? static_cast<double>(side) / width : 0.0;
  const double scale_y = height > 0 ? static_cast<double>(side) / height : 0.0;
  const auto cell_of = [&](double v, double low, double scale) {
    const double f = (v - low) * scale;
    if (!(f > 0)) return std::size_t{0};
    return f >= static_cast<double>(side) ? side - 1 : static_cast<std::size_t>(f);
  };
  constexpr std::size_t kLargeCells = 64;
  std::vector<std::size_t> cell_start(side * side + 1, 0);
  std::vector<std::size_t> large;
  const auto for_each_cell = [&](const Box& box, auto&& each) {
    const std::size_t x0 = cell_of(box.min_x, all.min_x, scale_x), x1 = cell_of(box.max_x, all.min_x, scale_x);
    const std::size_t y0 = cell_of(box.min_y, all.min_y, scale_y), y1 = cell_of(box.max_y, all.min_y, scale_y);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLargeCells) return false;
    for (std::size_t y = y0; y <= y1; ++y) {
      for (std::size_t x = x0; x <= x1; ++x) each(y * side + x);
    }
    return true;
  };
  for (std::size_t rank = 0; rank < n; ++rank) {
    if (!for_each_cell(boxes[rank], [&](std::size_t cell) { ++cell_start[cell + 1]; })) large.push_back(rank);
  }
  for (std::size_t c = 0; c < side * side; ++c) cell_start[c + 1] += cell_start[c];
  std::vector<std::size_t> cell_ranks(cell_start.back());
  {
    std::vector<std::size_t> fill(cell_start.begin(), cell_start.end() - 1);
    for (std::size_t rank = 0; rank < n; ++rank) {
      for_each_cell(boxes[rank], [&](std::size_t cell) { cell_ranks[fill[cell]++] = rank; });
    }
  }

  for (std::size_t rank = 0; rank < n; ++rank) {
    const std::size_t i = order[rank];
    if (contours[i].empty() || std::isnan(magnitude[i])) continue;
    const Vector2 p = contours[i].front();
    if (p.x < all.min_x || p.x > all.max_x || p.y < all.min_y || p.y > all.max_y) continue;
    // Only strictly larger areas count: candidates start after equal ones.
    const auto first = static_cast<std::size_t>(
        std::upper_bound(ranked_magnitude.begin() + static_cast<std::ptrdiff_t>(rank) + 1, ranked_magnitude.end(),
                         magnitude[i], [](float a, float b) { return total_order_less(a, b); }) -
        ranked_magnitude.begin());
    const std::size_t cell = cell_of(p.y, all.min_y, scale_y) * side + cell_of(p.x, all.min_x, scale_x);
    const std::span<const std::size_t> in_cell(cell_ranks.data() + cell_start[cell],
                                               cell_start[cell + 1] - cell_start[cell]);
    auto a = std::lower_bound(in_cell.begin(), in_cell.end(), first);
    auto b = std::lower_bound(large.begin(), large.end(), first);
    // Both lists ascend by rank: merge them, smallest rank first.
    while (a != in_cell.end() || b != large.end()) {
      std::size_t candidate = 0;
      if (b == large.end() || (a != in_cell.end() && *a < *b)) {
        candidate = *a++;
      } else {
        candidate = *b++;
      }
      const std::size_t j = order[candidate];
      if (std::isnan(magnitude[j])) break;
      const Box& box = boxes[candidate];
      if (p.x < box.min_x || p.x > box.max_x || p.y < box.min_y || p.y > box.max_y) continue;
      if (svg_point_in_contour(p, contours[j])) {
        parents[i] = j;
        break;
      }
    }
  }
  return parents;
}

}  // namespace rulka::format
