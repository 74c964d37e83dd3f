// One packing attempt: each island, largest first, goes to the first corner
// candidate (ordered by y, then x) where it fits inside the unit square
// without overlapping anything placed. Candidates are the origin plus, for
// every occupied rectangle, its lower-right and upper-left corners.
//
// The candidate list lives in an ordered set, and overlap tests go through a
// uniform grid of cells, so an attempt costs about n log n instead of the
// n^3 of re-listing and re-testing every candidate against every rectangle.
// A candidate that no later island can use is dropped as soon as it is seen:
// one strictly inside an occupied rectangle, or beyond the square. One lying
// on the lower or left edge of a rectangle is set aside instead, since an
// island too small to move off a corner under float rounding could still
// fit there; only such islands look at the set-aside candidates.
#include <algorithm>
#include <cmath>
#include <set>

#include "rulka/base/float.hpp"
#include "rulka/core/uv/uv_packing.hpp"

namespace rulka {
namespace {

constexpr float kLimit = 1.000001f;
// The spacing of floats just below 2: an addend at least this large always
// moves a coordinate of the square.
constexpr float kSmallestMove = 1.1920929e-7f;

struct CandidateLess {
  bool operator()(const Vector2& a, const Vector2& b) const {
    const auto ay = total_order_key(a.y), by = total_order_key(b.y);
    if (ay != by) return ay < by;
    return total_order_key(a.x) < total_order_key(b.x);
  }
};
using Candidates = std::set<Vector2, CandidateLess>;

class RectGrid {
 public:
  explicit RectGrid(std::size_t expected) {
    const double side = std::ceil(std::sqrt(static_cast<double>(std::max<std::size_t>(expected, 1))));
    cells_per_side_ = static_cast<int>(std::clamp(side, 1.0, 256.0));
    cells_.resize(static_cast<std::size_t>(cells_per_side_) * static_cast<std::size_t>(cells_per_side_));
  }

  void add(const UvRect& r) {
    const auto id = static_cast<std::uint32_t>(rects_.size());
    rects_.push_back(r);
    stamps_.push_back(0);
    for (int y = cell(r.y0); y <= cell(r.y1); ++y) {
      for (int x = cell(r.x0); x <= cell(r.x1); ++x) at(x, y).push_back(id);
    }
  }

  // Any rectangle overlapping the box from c to top (open intervals).
  bool overlaps(Vector2 c, Vector2 top) {
    ++stamp_;
    for (int y = cell(c.y); y <= cell(top.y); ++y) {
      for (int x = cell(c.x); x <= cell(top.x); ++x) {
        for (const std::uint32_t id : at(x, y)) {
          if (stamps_[id] == stamp_) continue;
          stamps_[id] = stamp_;
          const UvRect& r = rects_[id];
          if (top.y > r.y0 && top.x > r.x0 && r.x1 > c.x && r.y1 > c.y) return true;
        }
      }
    }
    return false;
  }

  // 2: c lies strictly inside a rectangle; 1: inside or on its lower or left
  // edge; 0: neither.
  int covers(Vector2 c) const {
    int result = 0;
    for (const std::uint32_t id : at(cell(c.x), cell(c.y))) {
      const UvRect& r = rects_[id];
      if (r.x0 < c.x && c.x < r.x1 && r.y0 < c.y && c.y < r.y1) return 2;
      if (r.x0 <= c.x && c.x < r.x1 && r.y0 <= c.y && c.y < r.y1) result = 1;
    }
    return result;
  }

 private:
  // Monotone in v, so a point shared by two ranges lies in a shared cell.
  int cell(float v) const {
    if (!(v > 0)) return 0;
    const double scaled = std::floor(static_cast<double>(v) * cells_per_side_);
    return static_cast<int>(std::min(scaled, static_cast<double>(cells_per_side_ - 1)));
  }
  std::vector<std::uint32_t>& at(int x, int y) { return cells_[static_cast<std::size_t>(y) * cells_per_side_ + x]; }
  const std::vector<std::uint32_t>& at(int x, int y) const {
    return cells_[static_cast<std::size_t>(y) * cells_per_side_ + x];
  }

  int cells_per_side_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<UvRect> rects_;
  std::vector<std::uint64_t> stamps_;
  std::uint64_t stamp_ = 0;
};

struct Fit {
  Vector2 top;
  bool rotated;
};

std::optional<Fit> fit_at(RectGrid& grid, Vector2 c, Vector2 size, float margin, bool allow_rotation) {
  const auto test = [&](Vector2 s) -> std::optional<Vector2> {
    const Vector2 top{(s.x + c.x) + 2 * margin, (s.y + c.y) + 2 * margin};
    if (!(top.x <= kLimit && top.y <= kLimit)) return std::nullopt;
    if (grid.overlaps(c, top)) return std::nullopt;
    return top;
  };
  if (const auto top = test(size)) return Fit{*top, false};
  if (allow_rotation) {
    if (const auto top = test({size.y, size.x})) return Fit{*top, true};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<UvPackPlacement>> place_pack_islands(std::span<const UvPackIsland> islands, float scale,
                                                               float margin, bool allow_rotation,
                                                               std::span<const UvRect> obstacles) {
  RectGrid grid(islands.size() + obstacles.size());
  Candidates live{Vector2{0, 0}};
  Candidates set_aside;
  const auto add_rect = [&](const UvRect& r) {
    grid.add(r);
    live.insert({r.x1, r.y0});
    live.insert({r.x0, r.y1});
  };
  for (const UvRect& r : obstacles) add_rect(r);

  const bool margin_moves = 2 * margin >= kSmallestMove;
  std::vector<UvPackPlacement> placements;
  placements.reserve(islands.size());
  for (std::size_t i = 0; i < islands.size(); ++i) {
    const Vector2 size{islands[i].scaled_size.x * scale, islands[i].scaled_size.y * scale};
    const bool moves = margin_moves || (size.x >= kSmallestMove && size.y >= kSmallestMove);
    std::optional<Fit> fit;
    Vector2 at{};
    if (moves) {
      for (auto it = live.begin(); it != live.end();) {
        const Vector2 c = *it;
        if (!(c.x <= kLimit && c.y <= kLimit)) {
          it = live.erase(it);
          continue;
        }
        if (const int covered = grid.covers(c)) {
          if (covered == 1) set_aside.insert(c);
          it = live.erase(it);
          continue;
        }
        if ((fit = fit_at(grid, c, size, margin, allow_rotation))) {
          at = c;
          break;
        }
        ++it;
      }
    } else {
      // Both lists in one order: this island may fit where others cannot.
      Candidates all = live;
      all.insert(set_aside.begin(), set_aside.end());
      for (const Vector2& c : all) {
        if ((fit = fit_at(grid, c, size, margin, allow_rotation))) {
          at = c;
          break;
        }
      }
    }
    if (!fit) return std::nullopt;
    const UvRect rect{at.x, at.y, fit->top.x, fit->top.y};
    add_rect(rect);
    placements.push_back({i, rect, fit->rotated});
  }
  return placements;
}

}  // namespace rulka
