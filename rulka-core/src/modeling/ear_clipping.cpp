// Ear clipping with kept ear flags (after Eberly, "Triangulation by Ear
// Clipping"): in a simple polygon, cutting an ear changes the ear status of
// its two neighbours only, and only reflex corners can lie in an ear's
// triangle. Each cut thus costs two ear tests over the reflex corners, and the
// whole polygon O(n^2) at worst; a grid over the reflex corners (cells at
// coordinate quantiles, so crowded corners still spread) makes each test
// look only near the ear's triangle, which keeps ordinary holes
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

#include "rulka/core/geometry/quantile_axis.hpp"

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

// A total order on doubles (NaN included), for grouping equal points.
bool total_less(double a, double b) {
  const bool a_nan = std::isnan(a), b_nan = std::isnan(b);
  if (a_nan || b_nan) return !a_nan && b_nan;
  return a < b;
}
bool same_bits(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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
    for (std::size_t i = 0; i < n_; ++i) set_reflex(i, !convex(i));
    for (std::size_t i = 0; i < n_; ++i) {
      if (is_ear(i)) ears_.insert(i);
      if (flat(i)) flat_.insert(i);
    }
  }

  std::vector<std::array<std::size_t, 3>> run() {
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(n_);
    std::size_t remaining = n_;
    std::size_t first = 0;    // smallest remaining index
    std::size_t changes = 0;  // cuts and drops since the last full rescan
    while (remaining >= 4) {
      if (work_ > work_budget()) return {};
      // Rescans are spaced out (a fraction of the corners must have gone
      // since the last) unless the clipper would otherwise have to give up.
      if (ears_.empty() && changes > 0 && (flat_.empty() || changes > remaining / 32)) {
        rescan(first, remaining);
        changes = 0;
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
      set_reflex(v, false);
      --remaining;
      ++changes;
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
    const double min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    // Every point the tolerant inside test can accept lies within this of
    // the triangle (1e-6 of its distances to the corners).
    const double slack = 2e-6 * (std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x}) + max_y - min_y);
    const std::size_t y0 = y_axis_.cell_of(min_y - slack), y1 = y_axis_.cell_of(max_y + slack);
    for (std::size_t y = y0; y <= y1; ++y) {
      // Only the cells of this row that the triangle reaches: a long thin
      // ear (a fan across a bridged outline) would otherwise scan its whole
      // bounding box.
      double from = 0, to = 0;
      if (!row_span(a, b, c, y_axis_.bounds[y] - slack, y_axis_.bounds[y + 1] + slack, from, to)) continue;
      const std::size_t x0 = x_axis_.cell_of(from - slack), x1 = x_axis_.cell_of(to + slack);
      for (std::size_t x = x0; x <= x1; ++x) {
        const std::size_t cell = y * columns_ + x;
        work_ += cell_start_[cell + 1] - cell_start_[cell] + 1;
        for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
          const std::uint32_t site = cell_sites_[k];
          if (site_reflex_[site] == 0) continue;
          const Point v = site_point_[site];
          // The triangle's own corners, and second copies of them (bridge
          // points), never block.
          if (same_point(v, a) || same_point(v, b) || same_point(v, c)) continue;
          if (inside_or_on(a, b, c, v)) return false;
        }
      }
    }
    return true;
  }

  // The x-range of the triangle between the heights band_low and
  // band_high; false when it does not reach them.
  static bool row_span(Point a, Point b, Point c, double band_low, double band_high, double& from, double& to) {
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
    columns_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n_))));
    std::vector<double> xs, ys;
    xs.reserve(n_);
    ys.reserve(n_);
    for (const Point& p : pts_) {
      if (!std::isnan(p.x)) xs.push_back(p.x);
      if (!std::isnan(p.y)) ys.push_back(p.y);
    }
    x_axis_ = QuantileAxis::at_quantiles(std::move(xs), columns_);
    y_axis_ = QuantileAxis::at_quantiles(std::move(ys), columns_);

    // Sites: corners at one position form one site, so a crowd of equal
    // points costs one test. Every site sits in its cell from the start;
    // a site counts while one of its corners is reflex.
    std::vector<std::uint32_t> order(n_);
    for (std::uint32_t i = 0; i < n_; ++i) order[i] = i;
    std::ranges::sort(order, [&](std::uint32_t l, std::uint32_t r) {
      return total_less(pts_[l].x, pts_[r].x) || (same_bits(pts_[l].x, pts_[r].x) && total_less(pts_[l].y, pts_[r].y));
    });
    site_of_.resize(n_);
    for (std::size_t k = 0; k < n_; ++k) {
      const std::uint32_t i = order[k];
      if (k == 0 || !same_point(pts_[i], pts_[order[k - 1]])) site_point_.push_back(pts_[i]);
      site_of_[i] = static_cast<std::uint32_t>(site_point_.size() - 1);
    }
    site_reflex_.assign(site_point_.size(), 0);
    const std::size_t cells = columns_ * columns_;
    cell_start_.assign(cells + 1, 0);
    const auto cell_of = [&](const Point& p) { return y_axis_.cell_of(p.y) * columns_ + x_axis_.cell_of(p.x); };
    for (const Point& p : site_point_) ++cell_start_[cell_of(p) + 1];
    for (std::size_t c = 0; c < cells; ++c) cell_start_[c + 1] += cell_start_[c];
    cell_sites_.resize(site_point_.size());
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::uint32_t site = 0; site < site_point_.size(); ++site)
      cell_sites_[fill[cell_of(site_point_[site])]++] = site;
  }

  void set_reflex(std::size_t i, bool reflex) {
    if ((reflex_flag_[i] != 0) == reflex) return;
    reflex_flag_[i] = reflex ? 1 : 0;
    if (reflex) {
      ++site_reflex_[site_of_[i]];
    } else {
      --site_reflex_[site_of_[i]];
    }
  }

  void refresh(std::size_t i) {
    set_reflex(i, !convex(i));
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
    for (std::size_t k = 0; k < remaining; ++k, i = next_[i]) set_reflex(i, !convex(i));
    for (std::size_t k = 0; k < remaining; ++k, i = next_[i]) {
      if (is_ear(i)) ears_.insert(i);
    }
  }

  // Ordinary polygons take a few dozen point tests per corner, a comb of
  // 16k corners about 4,000 (its fans are long); crowds of nearly equal
  // points (drawings far below float resolution) can take far more, so past
  // this the clipper gives up as on an outline it cannot cut.
  std::size_t work_budget() const { return 8192 * std::min<std::size_t>(n_, 16384) + 1024 * n_ + 1'000'000; }

  std::size_t n_;
  mutable std::size_t work_ = 0;  // grid cells and points looked at
  std::vector<Point> pts_;
  std::vector<std::size_t> prev_, next_;
  std::vector<std::uint8_t> reflex_flag_;               // remaining and not strictly convex
  std::vector<std::uint32_t> site_of_;                  // by corner
  std::vector<Point> site_point_;                       // by site
  std::vector<std::uint32_t> site_reflex_;              // by site: its reflex corners
  std::vector<std::uint32_t> cell_start_, cell_sites_;  // sites by grid cell
  std::size_t columns_ = 1;
  QuantileAxis x_axis_, y_axis_;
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
