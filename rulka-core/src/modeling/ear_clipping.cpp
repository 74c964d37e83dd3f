// Ear clipping with kept ear flags (after Eberly, "Triangulation by Ear
// Clipping"): in a simple polygon, cutting an ear changes the ear status of
// its two neighbours only, and only reflex corners can lie in an ear's
// triangle. Each cut thus costs two ear tests over the reflex corners, and the
// whole polygon O(n^2) at worst; a uniform grid over the reflex corners makes
// each test look only near the ear's triangle, which keeps ordinary holes
// close to linear. Tolerances are relative to the side lengths,
// so tiny and huge holes behave alike.
//
// Weakly simple polygons (holes bridged into the outline, so that bridge
// points occur twice) break the two-neighbour rule at the slits: there the
// flags are recomputed in full before the clipper gives up on finding an
// ear, and only then is a collinear corner dropped.
#include "rulka/core/modeling/ear_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

namespace rulka {
namespace {

struct Point {
  double x = 0, y = 0;
};

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double distance_squared(Point a, Point b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

// The relative tests below compare squares, |cross| against 1e-6 times the
// product of two side lengths, so they need no square roots in the hot loop.
constexpr double kSineSquared = 1e-12;

// Strictly convex: the turn at `cur` exceeds 1e-6 radians (sine).
bool convex_corner(Point prev, Point cur, Point next) {
  const double c = cross(prev, cur, next);
  return c > 0 && c * c > kSineSquared * distance_squared(prev, cur) * distance_squared(cur, next);
}

// Collinear, repeated or folded back within the same relative 1e-6.
bool flat_corner(Point prev, Point cur, Point next) {
  const double c = cross(prev, cur, next);
  return c * c <= kSineSquared * distance_squared(prev, cur) * distance_squared(cur, next);
}

// Left of or on the directed line a->b, within a relative 1e-6.
bool left_or_on(Point a, Point b, Point p) {
  const double c = cross(a, b, p);
  return c >= 0 || c * c <= kSineSquared * distance_squared(a, b) * distance_squared(a, p);
}

bool inside_or_on(Point a, Point b, Point c, Point p) {
  return left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p);
}

bool same_point(Point a, Point b) { return a.x == b.x && a.y == b.y; }

class EarClipper {
 public:
  explicit EarClipper(std::span<const Vector2> points) : n_(points.size()) {
    pts_.reserve(n_);
    for (const Vector2& p : points) pts_.push_back({p.x, p.y});
    prev_.resize(n_);
    next_.resize(n_);
    reflex_flag_.assign(n_, 0);
    for (std::size_t i = 0; i < n_; ++i) {
      prev_[i] = (i + n_ - 1) % n_;
      next_[i] = (i + 1) % n_;
    }
    build_grid();
    for (std::size_t i = 0; i < n_; ++i) {
      if (!convex(i)) add_reflex(i);
    }
    for (std::size_t i = 0; i < n_; ++i) {
      if (is_ear(i)) ears_.insert(i);
      if (flat(i)) flat_.insert(i);
    }
  }

  std::vector<std::array<std::size_t, 3>> run() {
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(n_);
    std::size_t remaining = n_;
    std::size_t first = 0;  // smallest remaining index
    bool changed_since_rescan = false;
    while (remaining >= 4) {
      if (ears_.empty() && changed_since_rescan) {
        rescan(first, remaining);
        changed_since_rescan = false;
      }
      std::size_t v = 0;
      if (!ears_.empty()) {
        v = *ears_.begin();
        triangles.push_back({prev_[v], v, next_[v]});
      } else if (!flat_.empty()) {
        v = *flat_.begin();  // removed without a triangle
      } else {
        return {};
      }
      const std::size_t p = prev_[v], q = next_[v];
      ears_.erase(v);
      flat_.erase(v);
      next_[p] = q;
      prev_[q] = p;
      reflex_flag_[v] = 0;
      --remaining;
      changed_since_rescan = true;
      if (v == first) first = q;
      refresh(p);
      refresh(q);
    }
    triangles.push_back({first, next_[first], next_[next_[first]]});
    return triangles;
  }

 private:
  bool convex(std::size_t i) const { return convex_corner(pts_[prev_[i]], pts_[i], pts_[next_[i]]); }
  bool flat(std::size_t i) const { return flat_corner(pts_[prev_[i]], pts_[i], pts_[next_[i]]); }

  bool is_ear(std::size_t i) const {
    if (reflex_flag_[i]) return false;
    const std::size_t p = prev_[i], q = next_[i];
    const Point a = pts_[p], b = pts_[i], c = pts_[q];
    const std::size_t y0 = lower_cell(std::min({a.y, b.y, c.y}), low_.y, scale_y_);
    const std::size_t y1 = upper_cell(std::max({a.y, b.y, c.y}), low_.y, scale_y_);
    for (std::size_t y = y0; y <= y1; ++y) {
      // Only the cells of this row that the triangle reaches: a long thin
      // ear (a fan across a bridged outline) would otherwise scan its whole
      // bounding box.
      double from = 0, to = 0;
      if (!row_span(a, b, c, y, from, to)) continue;
      const std::size_t x0 = lower_cell(from, low_.x, scale_x_);
      const std::size_t x1 = upper_cell(to, low_.x, scale_x_);
      for (std::size_t x = x0; x <= x1; ++x) {
        for (const std::size_t m : cells_[y * columns_ + x]) {
          if (!reflex_flag_[m] || m == p || m == i || m == q) continue;
          const Point v = pts_[m];
          // A second copy of a corner (a bridge point) never blocks.
          if (same_point(v, a) || same_point(v, b) || same_point(v, c)) continue;
          if (inside_or_on(a, b, c, v)) return false;
        }
      }
    }
    return true;
  }

  // The x-range of the triangle within grid row `row`, its band widened by
  // half a cell each way (so points within tolerance of the triangle are
  // reached from the neighbouring rows too); false when they do not meet.
  bool row_span(Point a, Point b, Point c, std::size_t row, double& from, double& to) const {
    if (!(scale_y_ > 0)) {
      from = std::min({a.x, b.x, c.x});
      to = std::max({a.x, b.x, c.x});
      return true;
    }
    const double band_low = low_.y + (static_cast<double>(row) - 0.5) / scale_y_;
    const double band_high = low_.y + (static_cast<double>(row) + 1.5) / scale_y_;
    from = INFINITY;
    to = -INFINITY;
    const auto include = [&](double x) {
      from = std::min(from, x);
      to = std::max(to, x);
    };
    for (const Point& v : {a, b, c}) {
      if (v.y >= band_low && v.y <= band_high) include(v.x);
    }
    for (const auto& [u, w] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      for (const double edge_y : {band_low, band_high}) {
        if ((u.y - edge_y) * (w.y - edge_y) < 0) include(u.x + (edge_y - u.y) / (w.y - u.y) * (w.x - u.x));
      }
    }
    return from <= to;
  }

  void build_grid() {
    low_ = high_ = pts_.front();
    for (const Point& p : pts_) {
      low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
      high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
    }
    columns_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n_))));
    cells_.assign(columns_ * columns_, {});
    const double w = high_.x - low_.x, h = high_.y - low_.y;
    scale_x_ = w > 0 ? static_cast<double>(columns_) / w : 0.0;
    scale_y_ = h > 0 ? static_cast<double>(columns_) / h : 0.0;
  }

  std::size_t column_of(double v, double low, double scale) const {
    const double f = (v - low) * scale;
    if (!(f > 0)) return 0;
    return f >= static_cast<double>(columns_) ? columns_ - 1 : static_cast<std::size_t>(f);
  }
  // A box's cell range, widened by one cell each way so that points within
  // the relative tolerance of its border are still seen.
  std::size_t lower_cell(double v, double low, double scale) const {
    const std::size_t c = column_of(v, low, scale);
    return c == 0 ? 0 : c - 1;
  }
  std::size_t upper_cell(double v, double low, double scale) const {
    return std::min(column_of(v, low, scale) + 1, columns_ - 1);
  }

  void add_reflex(std::size_t i) {
    reflex_flag_[i] = 1;
    cells_[column_of(pts_[i].y, low_.y, scale_y_) * columns_ + column_of(pts_[i].x, low_.x, scale_x_)].push_back(i);
  }

  void refresh(std::size_t i) {
    const bool was_reflex = reflex_flag_[i] != 0;
    const bool now_reflex = !convex(i);
    if (was_reflex && !now_reflex) {
      reflex_flag_[i] = 0;
    } else if (!was_reflex && now_reflex) {
      add_reflex(i);
    }
    if (is_ear(i)) {
      ears_.insert(i);
    } else {
      ears_.erase(i);
    }
    if (flat(i)) {
      flat_.insert(i);
    } else {
      flat_.erase(i);
    }
  }

  // Every remaining corner's flags afresh, reflex flags first (they decide
  // the ear tests), in polygon order from `first`.
  void rescan(std::size_t first, std::size_t remaining) {
    std::size_t i = first;
    for (std::size_t k = 0; k < remaining; ++k, i = next_[i]) {
      const bool now_reflex = !convex(i);
      if (now_reflex && !reflex_flag_[i]) add_reflex(i);
      if (!now_reflex) reflex_flag_[i] = 0;
    }
    for (std::size_t k = 0; k < remaining; ++k, i = next_[i]) {
      if (is_ear(i)) ears_.insert(i);
    }
  }

  std::size_t n_;
  std::vector<Point> pts_;
  std::vector<std::size_t> prev_, next_;
  std::vector<std::uint8_t> reflex_flag_;  // remaining and not strictly convex
  // Reflex corners by grid cell; entries whose flag went to 0 are stale.
  std::vector<std::vector<std::size_t>> cells_;
  std::size_t columns_ = 1;
  Point low_, high_;
  double scale_x_ = 0, scale_y_ = 0;
  std::set<std::size_t> ears_;  // the first ear in polygon order is cut next
  std::set<std::size_t> flat_;  // collinear or repeated corners, dropped when no ear is left
};

}  // namespace

std::vector<std::array<std::size_t, 3>> ear_clip_polygon(std::span<const Vector2> points) {
  if (points.size() < 3) return {};
  if (points.size() == 3) return {{0, 1, 2}};
  return EarClipper(points).run();
}

}  // namespace rulka
