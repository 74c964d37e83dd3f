// Notation: a side is a directed segment a -> b of an outline, the filled
// area on its left; a corner is a point where sides meet. All arithmetic is
// exact: points lie within 2^30 of the origin, so products of differences
// fit 64 bits and areas are summed in 128.
#include "svg/solid/outline_tracing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace rulka::format::detail {
namespace outline_steps {

using ClipperLib::IntPoint;
using Int = ClipperLib::cInt;
__extension__ typedef __int128 Wide;  // areas and the crossing test

struct Side {
  IntPoint a, b;
};

std::uint64_t point_key(const IntPoint& p) {
  return (static_cast<std::uint64_t>(p.X) << 32) ^ (static_cast<std::uint64_t>(p.Y) & 0xFFFFFFFFu);
}

Int cross(Int ux, Int uy, Int vx, Int vy) { return ux * vy - uy * vx; }

// p lies on the open segment a-b.
bool strictly_on(const IntPoint& p, const Side& s) {
  const Int dx = s.b.X - s.a.X, dy = s.b.Y - s.a.Y, px = p.X - s.a.X, py = p.Y - s.a.Y;
  if (cross(dx, dy, px, py) != 0) return false;
  const Int along = dx * px + dy * py;
  return along > 0 && along < dx * dx + dy * dy;
}

// Sides split at every corner that lies inside them, found through a grid
// of cells each side is entered in along its length. False when the
// entries or tests pass their budget.
bool split_at_corners(std::vector<Side>& sides) {
  if (sides.empty()) return true;
  Int min_x = sides[0].a.X, min_y = sides[0].a.Y, max_x = min_x, max_y = min_y;
  for (const Side& s : sides) {
    for (const IntPoint& p : {s.a, s.b}) {
      min_x = std::min(min_x, p.X), min_y = std::min(min_y, p.Y);
      max_x = std::max(max_x, p.X), max_y = std::max(max_y, p.Y);
    }
  }
  const auto side = static_cast<Int>(std::clamp(std::sqrt(static_cast<double>(sides.size())), 1.0, 2048.0));
  const Int cell = std::max<Int>((std::max(max_x - min_x, max_y - min_y) + side) / side, 1);
  const auto cell_x = [&](Int x) { return std::clamp<Int>((x - min_x) / cell, 0, side - 1); };
  const auto cell_y = [&](Int y) { return std::clamp<Int>((y - min_y) / cell, 0, side - 1); };
  // The cells a side passes: column by column, the rows its y spans there.
  const auto for_each_cell = [&](const Side& s, auto&& each) {
    const Int x0 = std::min(s.a.X, s.b.X), x1 = std::max(s.a.X, s.b.X);
    for (Int cx = cell_x(x0); cx <= cell_x(x1); ++cx) {
      const Int left = std::max(x0, min_x + cx * cell), right = std::min(x1, min_x + (cx + 1) * cell);
      double y_left = static_cast<double>(s.a.Y), y_right = static_cast<double>(s.b.Y);
      if (s.b.X != s.a.X) {
        const double slope = static_cast<double>(s.b.Y - s.a.Y) / static_cast<double>(s.b.X - s.a.X);
        y_left = static_cast<double>(s.a.Y) + slope * static_cast<double>(left - s.a.X);
        y_right = static_cast<double>(s.a.Y) + slope * static_cast<double>(right - s.a.X);
      }
      const auto low = static_cast<Int>(std::floor(std::min(y_left, y_right))) - 1;
      const auto high = static_cast<Int>(std::ceil(std::max(y_left, y_right))) + 1;
      for (Int cy = cell_y(low); cy <= cell_y(high); ++cy) each(static_cast<std::size_t>(cy * side + cx));
    }
  };
  const std::size_t budget = 64 * sides.size() + 65536;
  std::vector<std::uint32_t> start(static_cast<std::size_t>(side * side) + 1, 0);
  std::size_t entries = 0;
  for (const Side& s : sides) {
    for_each_cell(s, [&](std::size_t c) {
      ++start[c + 1];
      ++entries;
    });
    if (entries > budget) return false;
  }
  for (std::size_t c = 0; c + 1 < start.size(); ++c) start[c + 1] += start[c];
  std::vector<std::uint32_t> in_cell(entries);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < sides.size(); ++k) {
      for_each_cell(sides[k], [&](std::size_t c) { in_cell[fill[c]++] = k; });
    }
  }
  // Every corner against the sides of its cell.
  std::vector<std::vector<IntPoint>> inner(sides.size());
  std::size_t tests = 0;
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    const IntPoint& p = sides[k].a;
    const auto c = static_cast<std::size_t>(cell_y(p.Y) * side + cell_x(p.X));
    for (std::uint32_t i = start[c]; i < start[c + 1]; ++i) {
      if (++tests > 4 * budget) return false;
      if (strictly_on(p, sides[in_cell[i]])) inner[in_cell[i]].push_back(p);
    }
  }
  std::vector<Side> split;
  split.reserve(sides.size());
  for (std::size_t k = 0; k < sides.size(); ++k) {
    std::vector<IntPoint>& points = inner[k];
    if (points.empty()) {
      split.push_back(sides[k]);
      continue;
    }
    const Side& s = sides[k];
    const auto along = [&](const IntPoint& p) {
      return (p.X - s.a.X) * (s.b.X - s.a.X) + (p.Y - s.a.Y) * (s.b.Y - s.a.Y);
    };
    std::ranges::sort(points, [&](const IntPoint& u, const IntPoint& v) { return along(u) < along(v); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    IntPoint from = s.a;
    for (const IntPoint& p : points) {
      split.push_back({from, p});
      from = p;
    }
    split.push_back({from, s.b});
  }
  sides = std::move(split);
  return true;
}

// Sides a -> b and b -> a together bound nothing: both go.
void drop_cancelling_sides(std::vector<Side>& sides) {
  struct Pair {
    std::uint64_t from, to;
    bool operator==(const Pair&) const = default;
  };
  struct PairHash {
    std::size_t operator()(const Pair& p) const {
      return std::hash<std::uint64_t>{}(p.from * 0x9E3779B97F4A7C15ull ^ p.to);
    }
  };
  std::unordered_map<Pair, std::vector<std::size_t>, PairHash> by_pair;
  for (std::size_t k = 0; k < sides.size(); ++k) by_pair[{point_key(sides[k].a), point_key(sides[k].b)}].push_back(k);
  std::vector<std::uint8_t> dropped(sides.size(), 0);
  for (auto& [pair, forward] : by_pair) {
    if (pair.from > pair.to) continue;  // each unordered pair once
    const auto backward = by_pair.find({pair.to, pair.from});
    if (backward == by_pair.end()) continue;
    const std::size_t n = std::min(forward.size(), backward->second.size());
    for (std::size_t i = 0; i < n; ++i) dropped[forward[i]] = dropped[backward->second[i]] = 1;
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (!dropped[k]) sides[kept++] = sides[k];
  }
  sides.resize(kept);
}

// Half-plane of a direction for the counter-clockwise order from +x: 0 for
// angles in [0, pi), 1 for [pi, 2 pi).
int half_of(Int dx, Int dy) { return dy < 0 || (dy == 0 && dx < 0) ? 1 : 0; }

bool ccw_less(Int ax, Int ay, Int bx, Int by) {
  const int ha = half_of(ax, ay), hb = half_of(bx, by);
  if (ha != hb) return ha < hb;
  return cross(ax, ay, bx, by) > 0;
}

Wide twice_area(const IntRing& ring) {
  Wide sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const IntPoint& p = ring[i];
    const IntPoint& q = ring[(i + 1) % ring.size()];
    sum += static_cast<Wide>(p.X) * q.Y - static_cast<Wide>(p.Y) * q.X;
  }
  return sum;
}

// The crossing rule for the point m / 2 (coordinates doubled, so that the
// middle of a side is exact) against a ring.
bool holds_doubled(const IntRing& ring, Int mx, Int my) {
  bool inside = false;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Int px = 2 * ring[i].X, py = 2 * ring[i].Y;
    const IntPoint& next = ring[(i + 1) % ring.size()];
    const Int qx = 2 * next.X, qy = 2 * next.Y;
    if ((my < py) == (my < qy)) continue;
    // m is left of the side's crossing: (mx - px)(qy - py) < (my - py)(qx - px), with qy > py.
    const Wide lhs = static_cast<Wide>(mx - px) * (qy - py);
    const Wide rhs = static_cast<Wide>(my - py) * (qx - px);
    if (qy > py ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

}  // namespace outline_steps

std::optional<std::vector<IntRegion>> trace_filled_outlines(const ClipperLib::Paths& rings) {
  using namespace outline_steps;
  std::vector<Side> sides;
  for (const IntRing& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const IntPoint& a = ring[i];
      const IntPoint& b = ring[(i + 1) % ring.size()];
      if (!(a == b)) sides.push_back({a, b});
    }
  }
  if (!split_at_corners(sides)) return std::nullopt;
  drop_cancelling_sides(sides);

  // Each corner's leaving sides, in counter-clockwise order of direction.
  std::unordered_map<std::uint64_t, std::uint32_t> corner_of;
  std::vector<std::uint32_t> side_corner(sides.size());
  for (std::size_t k = 0; k < sides.size(); ++k) {
    side_corner[k] =
        corner_of.try_emplace(point_key(sides[k].a), static_cast<std::uint32_t>(corner_of.size())).first->second;
  }
  std::vector<std::uint32_t> first(corner_of.size() + 1, 0);
  for (const std::uint32_t c : side_corner) ++first[c + 1];
  for (std::size_t c = 0; c + 1 < first.size(); ++c) first[c + 1] += first[c];
  std::vector<std::uint32_t> leaving(sides.size());
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t k = 0; k < sides.size(); ++k) leaving[fill[side_corner[k]]++] = k;
  }
  const auto direction = [&](std::uint32_t k) {
    return std::pair{sides[k].b.X - sides[k].a.X, sides[k].b.Y - sides[k].a.Y};
  };
  for (std::size_t c = 0; c + 1 < first.size(); ++c) {
    std::sort(leaving.begin() + first[c], leaving.begin() + first[c + 1], [&](std::uint32_t u, std::uint32_t v) {
      const auto [ux, uy] = direction(u);
      const auto [vx, vy] = direction(v);
      return ccw_less(ux, uy, vx, vy);
    });
  }
  // After side k, the side leaving its end that is first turning clockwise
  // from the way back: the last one before it counter-clockwise.
  const auto next_side = [&](std::uint32_t k) -> std::optional<std::uint32_t> {
    const auto found = corner_of.find(point_key(sides[k].b));
    if (found == corner_of.end()) return std::nullopt;
    const std::uint32_t c = found->second;
    const Int bx = sides[k].a.X - sides[k].b.X, by = sides[k].a.Y - sides[k].b.Y;
    const auto begin = leaving.begin() + first[c], end = leaving.begin() + first[c + 1];
    auto at = std::partition_point(begin, end, [&](std::uint32_t u) {
      const auto [ux, uy] = direction(u);
      return ccw_less(ux, uy, bx, by);
    });
    return at == begin ? *(end - 1) : *(at - 1);
  };

  std::vector<std::uint8_t> used(sides.size(), 0);
  std::vector<IntRing> outers, holes;
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    if (used[k]) continue;
    IntRing ring;
    std::uint32_t at = k;
    while (!used[at]) {
      used[at] = 1;
      ring.push_back(sides[at].a);
      const auto next = next_side(at);
      if (!next) return std::nullopt;
      at = *next;
    }
    if (at != k) return std::nullopt;  // met a side twice: not a boundary
    if (ring.size() < 3) continue;
    const Wide area = twice_area(ring);
    if (area > 0) outers.push_back(std::move(ring));
    if (area < 0) holes.push_back(std::move(ring));
  }

  // Each hole in the smallest outer holding the middle of its first side.
  std::vector<std::size_t> order(outers.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<Wide> area(outers.size());
  for (std::size_t o = 0; o < outers.size(); ++o) area[o] = twice_area(outers[o]);
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return area[a] < area[b]; });
  struct Box {
    Int min_x, min_y, max_x, max_y;
  };
  std::vector<Box> boxes(outers.size());
  for (std::size_t o = 0; o < outers.size(); ++o) {
    Box box{outers[o][0].X, outers[o][0].Y, outers[o][0].X, outers[o][0].Y};
    for (const IntPoint& p : outers[o]) {
      box = {std::min(box.min_x, p.X), std::min(box.min_y, p.Y), std::max(box.max_x, p.X), std::max(box.max_y, p.Y)};
    }
    boxes[o] = box;
  }
  std::vector<IntRegion> regions(outers.size());
  for (std::size_t o = 0; o < outers.size(); ++o) regions[o].outer = std::move(outers[o]);
  std::size_t work = 0;
  const std::size_t budget = 64 * sides.size() + 65536;
  for (IntRing& hole : holes) {
    const Int mx = hole[0].X + hole[1].X, my = hole[0].Y + hole[1].Y;
    for (const std::size_t o : order) {
      const Box& box = boxes[o];
      if (mx < 2 * box.min_x || mx > 2 * box.max_x || my < 2 * box.min_y || my > 2 * box.max_y) continue;
      work += regions[o].outer.size();
      if (work > budget) return std::nullopt;
      if (holds_doubled(regions[o].outer, mx, my)) {
        regions[o].holes.push_back(std::move(hole));
        break;
      }
    }
  }
  return regions;
}

}  // namespace rulka::format::detail
