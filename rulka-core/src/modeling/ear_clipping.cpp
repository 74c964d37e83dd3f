// Ear clipping with kept ear flags (after Eberly, "Triangulation by Ear
// Clipping"): in a simple polygon, cutting an ear changes the ear status of
// its two neighbours only, and only reflex corners can lie in an ear's
// triangle. Each cut thus costs two ear tests over the reflex corners, and the
// whole polygon O(n^2) at worst. Tolerances are relative to the side lengths,
// so tiny and huge holes behave alike.
#include <cmath>
#include <set>

#include "rulka/core/modeling/fill_holes.hpp"

namespace rulka {
namespace {

struct Point {
  double x = 0, y = 0;
};

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Strictly convex: the turn at `cur` exceeds 1e-6 radians (sine).
bool convex_corner(Point prev, Point cur, Point next) {
  return cross(prev, cur, next) > 1e-6 * distance(prev, cur) * distance(cur, next);
}

// Left of or on the directed line a->b, within a relative 1e-6.
bool left_or_on(Point a, Point b, Point p) { return cross(a, b, p) >= -1e-6 * distance(a, b) * distance(a, p); }

bool inside_or_on(Point a, Point b, Point c, Point p) {
  return left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p);
}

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
    for (std::size_t i = 0; i < n_; ++i) {
      if (!convex(i)) {
        reflex_flag_[i] = 1;
        reflex_.push_back(i);
      }
    }
    for (std::size_t i = 0; i < n_; ++i) {
      if (is_ear(i)) ears_.insert(i);
    }
  }

  std::vector<std::array<std::size_t, 3>> run() {
    std::vector<std::array<std::size_t, 3>> triangles;
    std::size_t remaining = n_;
    std::size_t first = 0;  // smallest remaining index
    while (remaining >= 4) {
      if (ears_.empty()) return {};
      const std::size_t v = *ears_.begin();
      const std::size_t p = prev_[v], q = next_[v];
      triangles.push_back({p, v, q});
      ears_.erase(ears_.begin());
      next_[p] = q;
      prev_[q] = p;
      reflex_flag_[v] = 0;
      --remaining;
      if (v == first) first = q;
      refresh(p);
      refresh(q);
      if (reflex_.size() > 32 && dead_reflex_ * 2 > reflex_.size()) compact_reflex();
    }
    triangles.push_back({first, next_[first], next_[next_[first]]});
    return triangles;
  }

 private:
  bool convex(std::size_t i) const { return convex_corner(pts_[prev_[i]], pts_[i], pts_[next_[i]]); }

  bool is_ear(std::size_t i) const {
    if (reflex_flag_[i]) return false;
    const std::size_t p = prev_[i], q = next_[i];
    for (const std::size_t m : reflex_) {
      if (!reflex_flag_[m] || m == p || m == i || m == q) continue;
      if (inside_or_on(pts_[p], pts_[i], pts_[q], pts_[m])) return false;
    }
    return true;
  }

  void refresh(std::size_t i) {
    const bool was_reflex = reflex_flag_[i] != 0;
    const bool now_reflex = !convex(i);
    if (was_reflex && !now_reflex) {
      reflex_flag_[i] = 0;
      ++dead_reflex_;
    } else if (!was_reflex && now_reflex) {
      reflex_flag_[i] = 1;
      reflex_.push_back(i);
    }
    if (is_ear(i)) {
      ears_.insert(i);
    } else {
      ears_.erase(i);
    }
  }

  void compact_reflex() {
    std::erase_if(reflex_, [&](std::size_t m) { return !reflex_flag_[m]; });
    dead_reflex_ = 0;
  }

  std::size_t n_;
  std::vector<Point> pts_;
  std::vector<std::size_t> prev_, next_;
  std::vector<std::uint8_t> reflex_flag_;  // remaining and not strictly convex
  std::vector<std::size_t> reflex_;        // may hold stale entries (flag 0)
  std::size_t dead_reflex_ = 0;
  std::set<std::size_t> ears_;  // the first ear in polygon order is cut next
};

}  // namespace

std::vector<std::array<std::size_t, 3>> ear_clip_polygon(std::span<const Vector2> points) {
  if (points.size() < 3) return {};
  if (points.size() == 3) return {{0, 1, 2}};
  return EarClipper(points).run();
}

}  // namespace rulka
