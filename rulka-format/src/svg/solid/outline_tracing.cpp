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

#include "rulka/core/geometry/quantile_axis.hpp"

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

// Corners closer than `tolerance` become one, the first met: outlines that
// meet within rounding (pieces drawn to one corner through relative
// coordinates, curves that touch) then meet exactly. Sides that shrink to
// nothing go. False when a crowd of corners makes the tests pass their
// budget.
bool merge_close_corners(std::vector<Side>& sides, Int tolerance) {
  std::unordered_map<std::uint64_t, std::uint32_t> index_of;
  std::vector<IntPoint> corners;
  for (const Side& s : sides) {
    for (const IntPoint& p : {s.a, s.b}) {
      if (index_of.try_emplace(point_key(p), static_cast<std::uint32_t>(corners.size())).second) corners.push_back(p);
    }
  }
  // Cells of the tolerance's size: a corner's close neighbours lie in its
  // cell or the eight around it.
  const auto cell_key = [&](Int x, Int y) {
    const Int cx = x >= 0 ? x / tolerance : -((-x + tolerance - 1) / tolerance);
    const Int cy = y >= 0 ? y / tolerance : -((-y + tolerance - 1) / tolerance);
    return point_key(IntPoint(cx, cy));
  };
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
  for (std::uint32_t k = 0; k < corners.size(); ++k) cells[cell_key(corners[k].X, corners[k].Y)].push_back(k);
  std::vector<std::uint32_t> parent(corners.size());
  std::iota(parent.begin(), parent.end(), 0u);
  const auto root = [&](std::uint32_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  const Wide squared_tolerance = static_cast<Wide>(tolerance) * tolerance;
  const std::size_t budget = 64 * corners.size() + 65536;
  std::size_t tests = 0;
  bool any = false;
  for (std::uint32_t k = 0; k < corners.size(); ++k) {
    const IntPoint& p = corners[k];
    for (Int dy = -1; dy <= 1; ++dy) {
      for (Int dx = -1; dx <= 1; ++dx) {
        const auto found = cells.find(cell_key(p.X + dx * tolerance, p.Y + dy * tolerance));
        if (found == cells.end()) continue;
        for (const std::uint32_t j : found->second) {
          if (j <= k) continue;
          if (++tests > budget) return false;
          const Wide ex = corners[j].X - p.X, ey = corners[j].Y - p.Y;
          if (ex * ex + ey * ey > squared_tolerance) continue;
          const std::uint32_t a = root(k), b = root(j);
          if (a != b) parent[std::max(a, b)] = std::min(a, b);  // the first met stands for all
          any = true;
        }
      }
    }
  }
  if (!any) return true;
  std::size_t kept = 0;
  for (Side& s : sides) {
    s.a = corners[root(index_of.at(point_key(s.a)))];
    s.b = corners[root(index_of.at(point_key(s.b)))];
    if (!(s.a == s.b)) sides[kept++] = s;
  }
  sides.resize(kept);
  return true;
}

// p lies within `tolerance` of the segment a-b, away from its ends.
bool close_to_inside(const IntPoint& p, const Side& s, Wide squared_tolerance) {
  const Wide dx = s.b.X - s.a.X, dy = s.b.Y - s.a.Y, px = p.X - s.a.X, py = p.Y - s.a.Y;
  const Wide along = dx * px + dy * py, length = dx * dx + dy * dy;
  if (along <= 0 || along >= length) return false;
  const Wide off = dx * py - dy * px;
  // off^2 / length <= tolerance^2, without overflow: off < 2^63, length < 2^63.
  return static_cast<long double>(off) * static_cast<long double>(off) <=
         static_cast<long double>(squared_tolerance) * static_cast<long double>(length);
}

// Sides split at every corner within `tolerance` of their inside, so that a
// corner touching a side (or all but touching it) becomes a corner of both.
// Found through a grid whose cells sit at quantiles of the corners, so that
// crowded corners spread over many cells; each side is entered in the
// cells along its length. False when the entries or tests pass their
// budget.
bool split_at_close_corners(std::vector<Side>& sides, Int tolerance) {
  if (sides.empty()) return true;
  const auto columns = static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(sides.size())), 1.0, 2048.0));
  std::vector<double> xs, ys;
  xs.reserve(sides.size());
  ys.reserve(sides.size());
  for (const Side& s : sides) {
    xs.push_back(static_cast<double>(s.a.X));
    ys.push_back(static_cast<double>(s.a.Y));
  }
  const QuantileAxis x_axis = QuantileAxis::at_quantiles(std::move(xs), columns);
  const QuantileAxis y_axis = QuantileAxis::at_quantiles(std::move(ys), columns);
  const double grow = static_cast<double>(tolerance) + 1;
  // The cells a side passes, grown by the tolerance: column by column, the
  // rows its y spans there.
  const auto for_each_cell = [&](const Side& s, auto&& each) {
    const double ax = static_cast<double>(s.a.X), ay = static_cast<double>(s.a.Y);
    const double bx = static_cast<double>(s.b.X), by = static_cast<double>(s.b.Y);
    const double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const std::size_t c0 = x_axis.cell_of(x0 - grow), c1 = x_axis.cell_of(x1 + grow);
    for (std::size_t cx = c0; cx <= c1; ++cx) {
      // The side's stretch over this column (a column reached only by the
      // growth gets the nearer end).
      const double left = std::clamp(x_axis.bounds[cx], x0, x1), right = std::clamp(x_axis.bounds[cx + 1], x0, x1);
      double y_left = ay, y_right = by;
      if (bx != ax) {
        const double slope = (by - ay) / (bx - ax);
        y_left = ay + slope * (left - ax);
        y_right = ay + slope * (right - ax);
      }
      const double low = std::min(y_left, y_right) - grow, high = std::max(y_left, y_right) + grow;
      for (std::size_t cy = y_axis.cell_of(low); cy <= y_axis.cell_of(high); ++cy) each(cy * columns + cx);
    }
  };
  const std::size_t budget = 64 * sides.size() + 65536;
  std::vector<std::uint32_t> start(columns * columns + 1, 0);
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
  // Every corner (the start of a side) against the sides of its cell.
  const Wide squared_tolerance = static_cast<Wide>(tolerance) * tolerance;
  std::vector<std::vector<IntPoint>> inner(sides.size());
  std::size_t tests = 0;
  bool any = false;
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    const IntPoint& p = sides[k].a;
    const std::size_t c = y_axis.cell_of(static_cast<double>(p.Y)) * columns + x_axis.cell_of(static_cast<double>(p.X));
    for (std::uint32_t i = start[c]; i < start[c + 1]; ++i) {
      if (++tests > 4 * budget) return false;
      if (close_to_inside(p, sides[in_cell[i]], squared_tolerance)) {
        inner[in_cell[i]].push_back(p);
        any = true;
      }
    }
  }
  if (!any) return true;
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
      return static_cast<Wide>(p.X - s.a.X) * (s.b.X - s.a.X) + static_cast<Wide>(p.Y - s.a.Y) * (s.b.Y - s.a.Y);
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

std::optional<std::vector<IntRegion>> trace_filled_outlines(const ClipperLib::Paths& rings,
                                                            ClipperLib::cInt tolerance) {
  using namespace outline_steps;
  std::vector<Side> sides;
  for (const IntRing& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const IntPoint& a = ring[i];
      const IntPoint& b = ring[(i + 1) % ring.size()];
      if (!(a == b)) sides.push_back({a, b});
    }
  }
  if (tolerance > 0 && !merge_close_corners(sides, tolerance)) return std::nullopt;
  if (!split_at_close_corners(sides, tolerance)) return std::nullopt;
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
