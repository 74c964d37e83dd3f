// Notation: a side is a directed segment a -> b of an outline, the filled
// area on its left; a corner is a point where sides meet. All arithmetic is
// exact: points lie within 2^30 of the origin, so products of differences
// fit 64 bits and areas are summed in 128.
#include "svg/solid/outline_tracing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <tuple>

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

// Corners closer than `tolerance` become one, the leftmost (lowest on a
// tie): outlines that meet within rounding (pieces drawn to one corner
// through relative coordinates, curves that touch) then meet exactly. Sides
// that shrink to nothing go. `moved` tells whether any corner was. False
// when a crowd of corners makes the tests pass their budget.
bool merge_close_corners(std::vector<Side>& sides, Int tolerance, bool& moved) {
  // Every side's two ends in order of x, then y: equal corners lie
  // together, and a corner's close neighbours follow it within the
  // tolerance in x.
  std::vector<std::uint32_t> ends(2 * sides.size());
  std::iota(ends.begin(), ends.end(), 0u);
  const auto end_point = [&](std::uint32_t e) -> IntPoint& { return e % 2 == 0 ? sides[e / 2].a : sides[e / 2].b; };
  std::ranges::sort(ends, [&](std::uint32_t u, std::uint32_t v) {
    const IntPoint &p = end_point(u), &q = end_point(v);
    return std::tie(p.X, p.Y) < std::tie(q.X, q.Y);
  });
  std::vector<IntPoint> corners;  // distinct, in that order
  std::vector<std::uint32_t> corner_of_end(ends.size());
  for (const std::uint32_t e : ends) {
    if (corners.empty() || !(corners.back() == end_point(e))) corners.push_back(end_point(e));
    corner_of_end[e] = static_cast<std::uint32_t>(corners.size() - 1);
  }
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
    for (std::uint32_t j = k + 1; j < corners.size() && corners[j].X - corners[k].X <= tolerance; ++j) {
      if (++tests > budget) return false;
      const Wide ex = corners[j].X - corners[k].X, ey = corners[j].Y - corners[k].Y;
      if (ex * ex + ey * ey > squared_tolerance) continue;
      const std::uint32_t a = root(k), b = root(j);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
      any = true;
    }
  }
  if (!any) return true;
  moved = true;
  for (std::uint32_t e = 0; e < ends.size(); ++e) end_point(e) = corners[root(corner_of_end[e])];
  std::erase_if(sides, [](const Side& s) { return s.a == s.b; });
  return true;
}

// Whether p lies within `tolerance` of the segment a-b, away from its ends:
// not, on it exactly, or off it by less.
enum class Closeness : std::uint8_t { Apart, On, Near };
Closeness close_to_inside(const IntPoint& p, const Side& s, Int tolerance) {
  const Wide dx = s.b.X - s.a.X, dy = s.b.Y - s.a.Y, px = p.X - s.a.X, py = p.Y - s.a.Y;
  const Wide along = dx * px + dy * py, length = dx * dx + dy * dy;
  if (along <= 0 || along >= length) return Closeness::Apart;
  const Wide off = dx * py - dy * px;
  if (off == 0) return Closeness::On;
  // |off| / sqrt(length) is the distance, and sqrt(length) <= |dx| + |dy|.
  if ((off < 0 ? -off : off) > tolerance * ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy))) return Closeness::Apart;
  const Wide squared_tolerance = static_cast<Wide>(tolerance) * tolerance;
  // off^2 / length <= tolerance^2, without overflow: off < 2^63, length < 2^63.
  return static_cast<long double>(off) * static_cast<long double>(off) <=
                 static_cast<long double>(squared_tolerance) * static_cast<long double>(length)
             ? Closeness::Near
             : Closeness::Apart;
}

// Sides split at every corner within `tolerance` of their inside, so that a
// corner touching a side (or all but touching it) becomes a corner of both.
// Found through a grid whose cells sit at quantiles of the corners, so that
// crowded corners spread over many cells; each side is entered in the
// cells along its length. False when the entries or tests pass their
// budget; `moved` tells whether a side was taken onto a corner off it.
bool split_at_close_corners(std::vector<Side>& sides, Int tolerance, bool& moved) {
  if (sides.empty()) return true;
  const auto columns = static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(sides.size())), 1.0, 2048.0));
  std::vector<double> xs, ys;
  xs.reserve(sides.size());
  ys.reserve(sides.size());
  for (const Side& s : sides) {
    xs.push_back(static_cast<double>(s.a.X));
    ys.push_back(static_cast<double>(s.a.Y));
  }
  // Equal quantiles (corners on a few lines) would make cells of no width
  // that every side across them enters: each bound once.
  const auto axis = [&](std::vector<double> values) {
    QuantileAxis made = QuantileAxis::at_quantiles(std::move(values), columns);
    made.bounds.erase(std::unique(made.bounds.begin(), made.bounds.end()), made.bounds.end());
    if (made.bounds.size() < 2) made.bounds.push_back(made.bounds.back());
    return made;
  };
  const QuantileAxis x_axis = axis(std::move(xs)), y_axis = axis(std::move(ys));
  const std::size_t width = x_axis.cells();
  const double grow = static_cast<double>(tolerance) + 1;
  // on.cell_of(v), stepped to from a cell near it: along a straight side
  // the cells move little from one column to the next.
  const auto step_to = [](const QuantileAxis& on, std::size_t cell, double v) {
    while (cell + 1 < on.cells() && on.bounds[cell + 1] <= v) ++cell;
    while (cell > 0 && on.bounds[cell] > v) --cell;
    return cell;
  };
  // Each side's start, a corner, searched for once.
  std::vector<std::uint32_t> start_column(sides.size()), start_row(sides.size());
  for (std::size_t k = 0; k < sides.size(); ++k) {
    start_column[k] = static_cast<std::uint32_t>(x_axis.cell_of(static_cast<double>(sides[k].a.X)));
    start_row[k] = static_cast<std::uint32_t>(y_axis.cell_of(static_cast<double>(sides[k].a.Y)));
  }
  // The cells a side passes, grown by the tolerance: column by column, the
  // rows its y spans there.
  const auto for_each_cell = [&](std::size_t k, auto&& each) {
    const Side& s = sides[k];
    const double ax = static_cast<double>(s.a.X), ay = static_cast<double>(s.a.Y);
    const double bx = static_cast<double>(s.b.X), by = static_cast<double>(s.b.Y);
    const double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const std::size_t c0 = step_to(x_axis, start_column[k], x0 - grow);
    const std::size_t c1 = step_to(x_axis, start_column[k], x1 + grow);
    std::size_t row_low = step_to(y_axis, start_row[k], std::min(ay, by) - grow), row_high = row_low;
    for (std::size_t cx = c0; cx <= c1; ++cx) {
      // The side's stretch over this column grown by the tolerance: a
      // corner close to the side lies within it of a point there.
      const double left = std::clamp(x_axis.bounds[cx] - grow, x0, x1);
      const double right = std::clamp(x_axis.bounds[cx + 1] + grow, x0, x1);
      double y_left = ay, y_right = by;
      if (bx != ax) {
        const double slope = (by - ay) / (bx - ax);
        y_left = ay + slope * (left - ax);
        y_right = ay + slope * (right - ax);
      }
      const double low = std::min(y_left, y_right) - grow, high = std::max(y_left, y_right) + grow;
      row_low = step_to(y_axis, row_low, low);
      row_high = step_to(y_axis, std::max(row_high, row_low), high);
      for (std::size_t cy = row_low; cy <= row_high; ++cy) each(cy * width + cx);
    }
  };
  // The (cell, side) entries, walked once, then grouped by cell.
  const std::size_t budget = 64 * sides.size() + 65536;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entered;
  entered.reserve(2 * sides.size());
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    for_each_cell(k, [&](std::size_t c) { entered.emplace_back(static_cast<std::uint32_t>(c), k); });
    if (entered.size() > budget) return false;
  }
  std::vector<std::uint32_t> start(width * y_axis.cells() + 1, 0);
  for (const auto& [c, k] : entered) ++start[c + 1];
  for (std::size_t c = 0; c + 1 < start.size(); ++c) start[c + 1] += start[c];
  std::vector<std::uint32_t> in_cell(entered.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [c, k] : entered) in_cell[fill[c]++] = k;  // sides ascending within a cell
  }
  // Every corner (the start of a side) against the sides of its cell.
  std::vector<std::vector<IntPoint>> inner(sides.size());
  std::size_t tests = 0;
  bool any = false;
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    const IntPoint& p = sides[k].a;
    const std::size_t c = std::size_t{start_row[k]} * width + start_column[k];
    for (std::uint32_t i = start[c]; i < start[c + 1]; ++i) {
      if (++tests > 4 * budget) return false;
      const Closeness closeness = close_to_inside(p, sides[in_cell[i]], tolerance);
      if (closeness == Closeness::Apart) continue;
      inner[in_cell[i]].push_back(p);
      any = true;
      moved = moved || closeness == Closeness::Near;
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

// Sides a -> b and b -> a together bound nothing: both go, pairing each
// side with the first unpaired one back in side order. Sorted by their
// unordered ends, sides between one pair of corners lie together.
void drop_cancelling_sides(std::vector<Side>& sides) {
  struct Entry {
    std::uint64_t low, high;
    std::uint32_t backward, side;  // backward: runs from high to low
  };
  std::vector<Entry> entries;
  entries.reserve(sides.size());
  for (std::uint32_t k = 0; k < sides.size(); ++k) {
    const std::uint64_t a = point_key(sides[k].a), b = point_key(sides[k].b);
    entries.push_back({std::min(a, b), std::max(a, b), a > b ? 1u : 0u, k});
  }
  std::ranges::sort(entries, [](const Entry& u, const Entry& v) {
    return std::tie(u.low, u.high, u.backward, u.side) < std::tie(v.low, v.high, v.backward, v.side);
  });
  std::vector<std::uint8_t> dropped(sides.size(), 0);
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin, split = begin;
    while (end < entries.size() && entries[end].low == entries[begin].low && entries[end].high == entries[begin].high) {
      if (entries[end].backward == 0) split = end + 1;
      ++end;
    }
    const std::size_t n = std::min(split - begin, end - split);
    for (std::size_t i = 0; i < n; ++i) dropped[entries[begin + i].side] = dropped[entries[split + i].side] = 1;
    begin = end;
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

std::optional<std::vector<IntRegion>> trace_filled_outlines(const ClipperLib::Paths& rings, ClipperLib::cInt tolerance,
                                                            bool* moved) {
  using namespace outline_steps;
  std::vector<Side> sides;
  for (const IntRing& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const IntPoint& a = ring[i];
      const IntPoint& b = ring[(i + 1) % ring.size()];
      if (!(a == b)) sides.push_back({a, b});
    }
  }
  bool snapped = false;
  if (tolerance > 0 && !merge_close_corners(sides, tolerance, snapped)) return std::nullopt;
  if (!split_at_close_corners(sides, tolerance, snapped)) return std::nullopt;
  if (moved) *moved = snapped;
  drop_cancelling_sides(sides);

  // The sides by the corner they leave, and at each corner in
  // counter-clockwise order of direction.
  const auto direction = [&](std::uint32_t k) {
    return std::pair{sides[k].b.X - sides[k].a.X, sides[k].b.Y - sides[k].a.Y};
  };
  std::vector<std::uint32_t> leaving(sides.size());
  std::iota(leaving.begin(), leaving.end(), 0u);
  std::ranges::sort(leaving, [&](std::uint32_t u, std::uint32_t v) {
    const IntPoint &p = sides[u].a, &q = sides[v].a;
    if (p.X != q.X || p.Y != q.Y) return std::tie(p.X, p.Y) < std::tie(q.X, q.Y);
    const auto [ux, uy] = direction(u);
    const auto [vx, vy] = direction(v);
    return ccw_less(ux, uy, vx, vy);
  });
  // After side k, the side leaving its end that is first turning clockwise
  // from the way back: the last one before it counter-clockwise.
  const auto next_side = [&](std::uint32_t k) -> std::optional<std::uint32_t> {
    const IntPoint& end_point = sides[k].b;
    const auto before = [&](std::uint32_t u) {
      return std::tie(sides[u].a.X, sides[u].a.Y) < std::tie(end_point.X, end_point.Y);
    };
    const auto begin = std::partition_point(leaving.begin(), leaving.end(), before);
    const auto end =
        std::partition_point(begin, leaving.end(), [&](std::uint32_t u) { return sides[u].a == end_point; });
    if (begin == end) return std::nullopt;
    const Int bx = sides[k].a.X - end_point.X, by = sides[k].a.Y - end_point.Y;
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
