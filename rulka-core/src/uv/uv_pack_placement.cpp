// One packing attempt: each island, largest first, goes to the first corner
// candidate (ordered by y, then x) where it fits inside the unit square
// without overlapping anything placed. Candidates are the origin plus, for
// every occupied rectangle, its lower-right and upper-left corners.
//
// The candidates live in sorted blocks, and overlap tests go through a
// uniform grid of cells, so an attempt costs about n log n instead of the
// n^3 of re-listing and re-testing every candidate against every rectangle.
// A candidate that no later island can use is dropped as soon as it is seen:
// one strictly inside an occupied rectangle, or beyond the square. One lying
// on the lower or left edge of a rectangle is set aside instead, since an
// island too small to move off a corner under float rounding could still
// fit there; only such islands look at the set-aside candidates.
//
// Islands come largest first, and most live candidates are gaps that the
// last few islands did not fit: each remembers a size that failed, so the
// scan passes over it (and over whole blocks of such candidates) until a
// smaller island comes. Only the exact test decides where an island goes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "rulka/base/float.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "uv_pack_candidates.hpp"

namespace rulka {
namespace {

constexpr float kLimit = 1.000001f;
// The spacing of floats just below 2: an addend at least this large always
// moves a coordinate of the square.
constexpr float kSmallestMove = 1.1920929e-7f;

struct CandidateLess {
  bool operator()(const Vector2& a, const Vector2& b) const { return uv_detail::candidate_less(a, b); }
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

  // The least min x of the rectangles that a box from c to any top above c
  // reaches to the right of c: those with r.y0 <= c.y < r.y1 and r.x1 > c.x.
  // Infinite when none.
  float wall_right(Vector2 c) const {
    float best = std::numeric_limits<float>::infinity();
    const int row = cell(c.y);
    for (int x = cell(c.x); x < cells_per_side_; ++x) {
      for (const std::uint32_t id : at(x, row)) {
        const UvRect& r = rects_[id];
        if (r.y0 <= c.y && c.y < r.y1 && r.x1 > c.x) best = std::min(best, r.x0);
      }
      // A rectangle first listed further right starts right of `best`.
      if (best < std::numeric_limits<float>::infinity() && cell(best) <= x) break;
    }
    return best;
  }
  // The same upwards: the least min y of those with r.x0 <= c.x < r.x1 and
  // r.y1 > c.y.
  float wall_above(Vector2 c) const {
    float best = std::numeric_limits<float>::infinity();
    const int column = cell(c.x);
    for (int y = cell(c.y); y < cells_per_side_; ++y) {
      for (const std::uint32_t id : at(column, y)) {
        const UvRect& r = rects_[id];
        if (r.x0 <= c.x && c.x < r.x1 && r.y1 > c.y) best = std::min(best, r.y0);
      }
      if (best < std::numeric_limits<float>::infinity() && cell(best) <= y) break;
    }
    return best;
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

// The least side length found that certainly ends beyond `wall` when laid
// from `from` with the margin on both sides; infinite without a wall.
float side_beyond(float from, float wall, float margin) {
  if (!(wall < std::numeric_limits<float>::infinity())) return std::numeric_limits<float>::infinity();
  const auto beyond = [&](float side) { return (side + from) + 2 * margin > wall; };
  float side = (wall - from) - 2 * margin;
  for (float step = kSmallestMove; step < 1e30f; step *= 2) {
    if (beyond(side)) return side;
    side += step;
  }
  return std::numeric_limits<float>::infinity();
}

// Sides that run into a wall at c (or past the square) for an island that
// moves off its corner: such an island's box reaches above c.y and right of
// c.x, so every rectangle on c's row or column ahead of it blocks it.
uv_detail::FreeLimit free_limit(const RectGrid& grid, Vector2 c, float margin) {
  if (!(c.x >= 0 && c.y >= 0)) return {};
  return {side_beyond(c.x, std::min(grid.wall_right(c), kLimit), margin),
          side_beyond(c.y, std::min(grid.wall_above(c), kLimit), margin)};
}

// The first live candidate where an island that moves off its corner fits.
// Candidates it cannot use are dropped on the way (see the top of the
// file), and each failure is remembered so that larger islands skip it.
std::optional<std::pair<Vector2, Fit>> first_fit(uv_detail::PackCandidates& live, Candidates& set_aside, RectGrid& grid,
                                                 Vector2 size, float margin, bool allow_rotation) {
  const uv_detail::FailedSize key = allow_rotation
                                        ? uv_detail::FailedSize{std::min(size.x, size.y), std::max(size.x, size.y)}
                                        : uv_detail::FailedSize{size.x, size.y};
  const bool remember = std::isfinite(key.a) && std::isfinite(key.b);
  auto& blocks = live.blocks();
  for (auto block = blocks.begin(); block != blocks.end();) {
    if (block->rules_out(key, size, allow_rotation)) {
      ++block;
      continue;
    }
    auto& items = block->items;
    std::optional<std::pair<Vector2, Fit>> found;
    for (auto it = items.begin(); it != items.end();) {
      if (it->rules_out(key, size, allow_rotation)) {
        ++it;
        continue;
      }
      const Vector2 c = it->at;
      if (!(c.x <= kLimit && c.y <= kLimit)) {
        it = items.erase(it);
        continue;
      }
      if (const int covered = grid.covers(c)) {
        if (covered == 1) set_aside.insert(c);
        it = items.erase(it);
        continue;
      }
      if (const auto fit = fit_at(grid, c, size, margin, allow_rotation)) {
        found = std::pair{c, *fit};
        break;
      }
      if (remember) it->failed = key;
      it->limit = free_limit(grid, c, margin);
      ++it;
    }
    block->refresh();
    if (found) return found;
    if (items.empty()) {
      block = blocks.erase(block);
    } else {
      ++block;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<UvPackPlacement>> place_pack_islands(std::span<const UvPackIsland> islands, float scale,
                                                               float margin, bool allow_rotation,
                                                               std::span<const UvRect> obstacles) {
  RectGrid grid(islands.size() + obstacles.size());
  uv_detail::PackCandidates live;
  live.insert({0, 0});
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
      if (const auto found = first_fit(live, set_aside, grid, size, margin, allow_rotation)) {
        at = found->first;
        fit = found->second;
      }
    } else {
      // Both lists in one order: this island may fit where others cannot.
      Candidates all(set_aside);
      for (const Vector2& c : live.all()) all.insert(c);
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
