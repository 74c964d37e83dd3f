/*
 * Finds the nearest triangle hit for many lines that share one direction. The constructor flattens
 * the triangles onto the u, v plane and bins their widened shadows into a uniform grid. A query
 * then becomes a single point in that plane, so it tests one cell's triangles plus those in
 * always_, which could not be binned. Equal distances go to the lower triangle index, which
 * matches the plain scan used for origins that have no cell.
 */
#include "surface_line_grid.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"

namespace rulka::modeling_detail {

namespace {

// A triangle over more cells than this is tested by every query instead of being listed in each
// cell: 8 by 8 cells still fits, 9 by 8 does not.
constexpr std::uint32_t kMaxCellsPerTriangle = 64;

// Keeps the hit with the smaller (|t|, index).
void keep_nearer(std::optional<RayTriangleHit>& best, std::uint32_t& best_index, const RayTriangleHit& hit,
                 std::uint32_t index) {
  if (!best) {
    best = hit;
    best_index = index;
    return;
  }
  // Queries visit always_ before the cell, so triangles do not arrive in index order. The index
  // comparison makes ties independent of that order.
  const int order = total_order_compare(hit.distance, best->distance);
  if (order < 0 || (order == 0 && index < best_index)) {
    best = hit;
    best_index = index;
  }
}

}  // namespace

// The strict comparison keeps the first of several equally near triangles.
std::optional<RayTriangleHit> nearest_hit_by_scan(std::span<const SurfaceTriangle> triangles, Vector3 origin,
                                                  Vector3 direction) {
  std::optional<RayTriangleHit> best;
  for (const SurfaceTriangle& t : triangles) {
    const auto hit = ray_triangle_hit(origin, direction, t[0], t[1], t[2]);
    if (hit && (!best || total_order_less(hit->distance, best->distance))) best = hit;
  }
  return best;
}

// u and v must lie across the direction: a point sliding along its line has to keep the same grid
// coordinates, or the query would look in the wrong cell. The extra points only widen the extent,
// and so the margins.
SurfaceLineGrid::SurfaceLineGrid(std::span<const SurfaceTriangle> triangles, Vector3 direction, Vector3 u, Vector3 v,
                                 std::span<const Vector3> extra)
    : triangles_(triangles), direction_(direction), u_(u), v_(v) {
  // The scene's extent sets the margin.
  Vector3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
  const auto grow = [&](Vector3 p) {
    if (!is_finite(p)) return;
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  };
  for (const SurfaceTriangle& t : triangles) {
    for (const Vector3& p : t) grow(p);
  }
  for (const Vector3& p : extra) grow(p);
  const double extent = low.x <= high.x ? std::sqrt(static_cast<double>(fused_length_squared(high - low))) : 0.0;
  // An extent of 10 gives a base margin of 0.010001.
  const double base_margin = extent * 1e-3 + 1e-6;

  struct Box {
    float x0, y0, x1, y1;
  };
  std::vector<Box> boxes(triangles.size());
  // Marks the triangles that own cells. The counting pass clears the mark of oversized ones, so
  // the filling pass skips exactly the same triangles.
  std::vector<std::uint8_t> binned(triangles.size(), 0);
  float gx0 = INFINITY, gy0 = INFINITY, gx1 = -INFINITY, gy1 = -INFINITY;
  std::size_t binned_count = 0;
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    const SurfaceTriangle& t = triangles[i];
    if (!is_finite(t[0]) || !is_finite(t[1]) || !is_finite(t[2])) {
      always_.push_back(i);
      continue;
    }
    const Vector3 e1 = t[1] - t[0], e2 = t[2] - t[0];
    // For a unit direction this is twice the area of the triangle's shadow, so it nears zero as
    // the triangle turns edge-on.
    const float det = std::fabs(fused_dot(e1, cross(direction, e2)));
    // The hit test refuses these whatever the origin.
    if (!(det > 1e-8f)) continue;
    // Rounding moves the test's barycentric answer by about
    // eps (|s| + |e1|) |e1| |e2| / |det| in the plane, |s| being at most the
    // scene's extent: grow the shadow by that, with room to spare.
    const double conditioning = static_cast<double>(fused_length(e1)) * fused_length(e2) / det;
    const float margin = static_cast<float>(base_margin + extent * 64.0 * 1.1920929e-7 * conditioning);
    // A nearly edge-on triangle's shadow would swell the whole grid.
    if (!std::isfinite(margin) || margin > extent * 0.05) {
      always_.push_back(i);
      continue;
    }
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vector3& p : t) {
      const float x = fused_dot(p, u), y = fused_dot(p, v);
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    box = {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
    boxes[i] = box;
    binned[i] = 1;
    ++binned_count;
    gx0 = std::min(gx0, box.x0);
    gy0 = std::min(gy0, box.y0);
    gx1 = std::max(gx1, box.x1);
    gy1 = std::max(gy1, box.y1);
  }
  // columns_ stays as it was, and nearest_hit relies on it being 0 here. always_ was filled in
  // index order, so it needs no sort.
  if (binned_count == 0) return;
  const double width = std::max(static_cast<double>(gx1) - gx0, 1e-30);
  const double height = std::max(static_cast<double>(gy1) - gy0, 1e-30);
  // Aims at about one cell per binned triangle, with the longer side held to roughly 4096 cells.
  // Four triangles in an 8 by 2 area give sqrt(16 / 4) = 2, hence 5 columns and 2 rows with the
  // spare one added below.
  const double cell =
      std::max(std::sqrt(width * height / static_cast<double>(binned_count)), std::max(width, height) / 4096.0);
  min_x_ = gx0;
  min_y_ = gy0;
  cell_ = static_cast<float>(cell);
  const double step = cell_;  // binning and queries divide by the same value
  // The spare column gives a shadow edge lying exactly on the upper border a cell of its own.
  columns_ = static_cast<std::uint32_t>(std::min(std::ceil(width / step) + 1.0, 4098.0));
  rows_ = static_cast<std::uint32_t>(std::min(std::ceil(height / step) + 1.0, 4098.0));
  const auto column_of = [&](float x) {
    return static_cast<std::uint32_t>(std::clamp((static_cast<double>(x) - min_x_) / step, 0.0, columns_ - 1.0));
  };
  const auto row_of = [&](float y) {
    return static_cast<std::uint32_t>(std::clamp((static_cast<double>(y) - min_y_) / step, 0.0, rows_ - 1.0));
  };
  // Counts go one place to the right, so the running sum turns offsets_[c] into the start of cell
  // c's slice and offsets_[c + 1] into its end. Counts of 2, 0 and 3 become 0, 2, 2, 5.
  offsets_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    if (!binned[i]) continue;
    const std::uint32_t c0 = column_of(boxes[i].x0), c1 = column_of(boxes[i].x1);
    const std::uint32_t r0 = row_of(boxes[i].y0), r1 = row_of(boxes[i].y1);
    if (static_cast<std::uint64_t>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerTriangle) {
      binned[i] = 0;
      always_.push_back(i);
      continue;
    }
    for (std::uint32_t r = r0; r <= r1; ++r) {
      for (std::uint32_t c = c0; c <= c1; ++c) ++offsets_[static_cast<std::size_t>(r) * columns_ + c + 1];
    }
  }
  for (std::size_t c = 1; c < offsets_.size(); ++c) offsets_[c] += offsets_[c - 1];
  items_.resize(offsets_.back());
  // Write cursors, one per cell, are kept apart so that offsets_ still holds the slice starts for
  // queries.
  std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    if (!binned[i]) continue;
    const std::uint32_t c0 = column_of(boxes[i].x0), c1 = column_of(boxes[i].x1);
    const std::uint32_t r0 = row_of(boxes[i].y0), r1 = row_of(boxes[i].y1);
    for (std::uint32_t r = r0; r <= r1; ++r) {
      for (std::uint32_t c = c0; c <= c1; ++c) items_[fill[static_cast<std::size_t>(r) * columns_ + c]++] = i;
    }
  }
  // Oversized triangles were appended after the earlier ones, so this restores index order.
  std::ranges::sort(always_);
}

std::optional<RayTriangleHit> SurfaceLineGrid::nearest_hit(Vector3 origin) const {
  std::optional<RayTriangleHit> best;
  std::uint32_t best_index = 0;
  const auto test = [&](std::uint32_t i) {
    const SurfaceTriangle& t = triangles_[i];
    if (const auto hit = ray_triangle_hit(origin, direction_, t[0], t[1], t[2])) keep_nearer(best, best_index, *hit, i);
  };
  // A non-finite origin has no valid cell index, so every triangle is tried.
  if (!is_finite(origin)) return nearest_hit_by_scan(triangles_, origin, direction_);
  for (const std::uint32_t i : always_) test(i);
  if (columns_ == 0) return best;
  const double x = (static_cast<double>(fused_dot(origin, u_)) - min_x_) / cell_;
  const double y = (static_cast<double>(fused_dot(origin, v_)) - min_y_) / cell_;
  // Outside the grid no binned triangle's grown shadow holds the point.
  if (x < 0 || y < 0 || x >= columns_ || y >= rows_) return best;
  // Both coordinates are non-negative here, so the casts round down. With the minimum at 0, cells
  // of 2 and 5 columns, the point (5, 3) falls in column 2, row 1, which is cell 7.
  const std::size_t c = static_cast<std::size_t>(y) * columns_ + static_cast<std::size_t>(x);
  for (std::uint32_t k = offsets_[c]; k < offsets_[c + 1]; ++k) test(items_[k]);
  return best;
}

}  // namespace rulka::modeling_detail
