// Shapes whose outlines meet: subpaths that touch at a point, share a vertex
// or an edge, overlap, or cross one another or themselves. Containment by a
// contour's first point classifies only outlines that are separate or nested
// without touching; for the rest the filled area is worked out under the
// shape's own fill rule by Clipper (Angus Johnson's implementation of Vatti's
// polygon clipping, "A generic solution to polygon clipping", CACM 1992) and
// traced again where its outlines touch (outline_tracing.hpp).
//
// Clipper works on integers: the points are moved to the bounding box's
// centre and scaled by a power of two that puts the farthest within 2^29
// (Clipper's exact 64-bit range). A corner given comes back exactly as it
// was; a crossing Clipper adds lies within 2^-29 of the shape's size of
// where it falls, and never outside the contours' bounds (the drawing's
// lowest point stays its lowest).
#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "rulka/format/svg/point_transform.hpp"
#include "svg/solid.hpp"
#include "svg/solid/outline_tracing.hpp"

namespace rulka::format {
// Named apart from the other SVG solid sources, which a unity build puts in
// one file with this one.
namespace fill_rule_steps {

struct Point {
  double x, y;
};

Point widen(Vector2 p) { return {p.x, p.y}; }

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double squared_distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

bool opposite(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

// The segments a-b and c-d come within `tolerance` of each other.
bool segments_meet(Point a, Point b, Point c, Point d, double squared_tolerance) {
  if (opposite(cross(a, b, c), cross(a, b, d)) && opposite(cross(c, d, a), cross(c, d, b))) return true;
  return squared_distance_to_segment(a, c, d) <= squared_tolerance ||
         squared_distance_to_segment(b, c, d) <= squared_tolerance ||
         squared_distance_to_segment(c, a, b) <= squared_tolerance ||
         squared_distance_to_segment(d, a, b) <= squared_tolerance;
}

// Corners that rounding back to floats put onto their neighbour, and the
// spikes that leaves (a corner whose neighbours coincide), removed until
// none is left.
SvgPath without_repeats(SvgPath ring) {
  std::vector<Vector2> kept;
  kept.reserve(ring.size());
  for (const Vector2 p : ring) {
    kept.push_back(p);
    while (kept.size() >= 2 && kept[kept.size() - 1] == kept[kept.size() - 2]) kept.pop_back();
    while (kept.size() >= 3 && kept[kept.size() - 1] == kept[kept.size() - 3]) kept.resize(kept.size() - 2);
  }
  // The same at the seam, where the last points meet the first.
  std::size_t begin = 0;
  for (bool changed = true; changed && kept.size() - begin >= 3;) {
    changed = false;
    if (kept.back() == kept[begin]) {
      kept.pop_back();
      changed = true;
    } else if (kept[kept.size() - 2] == kept[begin]) {
      kept.pop_back();
      kept.pop_back();
      changed = true;
    } else if (kept.back() == kept[begin + 1]) {
      kept.pop_back();
      ++begin;
      changed = true;
    }
  }
  if (kept.size() - begin < 3) return {};
  return SvgPath(kept.begin() + static_cast<std::ptrdiff_t>(begin), kept.end());
}

struct Segment {
  std::uint32_t contour, index;  // from point `index` of its contour to the next
  Point a, b;
};

// Every side of the contours, with the box of their corners.
struct Sides {
  std::vector<Segment> segments;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  bool finite = true;  // every corner
};

// About one side per cell of a square grid over a box `size` across.
struct SideGrid {
  std::size_t side;
  double cell;
  SideGrid(std::size_t sides, double size)
      : side(static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(sides)), 1.0, 1024.0))),
        cell(size / static_cast<double>(side) * (1 + 1e-9)) {}
  std::size_t cell_of(double v, double low) const {
    const double f = (v - low) / cell;
    if (!(f > 0)) return 0;
    return std::min(static_cast<std::size_t>(f), side - 1);
  }
};

Sides sides_of(std::span<const SvgPath> contours) {
  Sides sides;
  for (std::size_t c = 0; c < contours.size(); ++c) {
    const SvgPath& contour = contours[c];
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const Point a = widen(contour[i]), b = widen(contour[i + 1 == contour.size() ? 0 : i + 1]);
      sides.segments.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i), a, b});
      if (!std::isfinite(a.x) || !std::isfinite(a.y)) sides.finite = false;
      sides.min_x = std::min(sides.min_x, a.x);
      sides.min_y = std::min(sides.min_y, a.y);
      sides.max_x = std::max(sides.max_x, a.x);
      sides.max_y = std::max(sides.max_y, a.y);
    }
  }
  return sides;
}

}  // namespace fill_rule_steps

bool svg_contours_meet(std::span<const SvgPath> contours) {
  using namespace fill_rule_steps;
  const Sides sides = sides_of(contours);
  const std::vector<Segment>& segments = sides.segments;
  const double min_x = sides.min_x, min_y = sides.min_y, max_x = sides.max_x, max_y = sides.max_y;
  if (segments.empty()) return false;
  // Closer than a millionth of the drawing counts as meeting: resolving a
  // shape that did not need it costs only time.
  const double size = std::max(max_x - min_x, max_y - min_y);
  if (!(size > 0) || !std::isfinite(size)) return true;
  const double tolerance = 1e-6 * size;
  const double squared_tolerance = tolerance * tolerance;

  // Segments in the cells of a grid their boxes (grown by the tolerance)
  // overlap; pairs are tested in each cell they share. Past a budget of
  // cell entries or pair tests the answer is yes.
  const SideGrid grid(segments.size(), size);
  const std::size_t side = grid.side;
  const auto cell_of = [&](double v, double low) { return grid.cell_of(v, low); };
  const std::size_t entry_budget = 32 * segments.size() + 4096;
  std::vector<std::uint32_t> cell_start(side * side + 1, 0);
  std::size_t entries = 0;
  const auto for_each_cell = [&](const Segment& s, auto&& each) {
    const std::size_t x0 = cell_of(std::min(s.a.x, s.b.x) - tolerance, min_x);
    const std::size_t x1 = cell_of(std::max(s.a.x, s.b.x) + tolerance, min_x);
    const std::size_t y0 = cell_of(std::min(s.a.y, s.b.y) - tolerance, min_y);
    const std::size_t y1 = cell_of(std::max(s.a.y, s.b.y) + tolerance, min_y);
    for (std::size_t y = y0; y <= y1; ++y) {
      for (std::size_t x = x0; x <= x1; ++x) each(y * side + x);
    }
  };
  for (const Segment& s : segments) {
    for_each_cell(s, [&](std::size_t c) {
      ++cell_start[c + 1];
      ++entries;
    });
    if (entries > entry_budget) return true;
  }
  for (std::size_t c = 0; c < side * side; ++c) cell_start[c + 1] += cell_start[c];
  std::vector<std::uint32_t> in_cell(entries);
  {
    std::vector<std::uint32_t> fill(cell_start.begin(), cell_start.end() - 1);
    for (std::uint32_t k = 0; k < segments.size(); ++k) {
      for_each_cell(segments[k], [&](std::size_t c) { in_cell[fill[c]++] = k; });
    }
  }
  std::size_t tests = 0;
  const std::size_t test_budget = 256 * segments.size() + 65536;
  for (std::size_t c = 0; c < side * side; ++c) {
    for (std::uint32_t i = cell_start[c]; i < cell_start[c + 1]; ++i) {
      const Segment& s = segments[in_cell[i]];
      for (std::uint32_t j = i + 1; j < cell_start[c + 1]; ++j) {
        if (++tests > test_budget) return true;
        const Segment& t = segments[in_cell[j]];
        const std::size_t n = contours[s.contour].size();
        if (s.contour == t.contour && (t.index == (s.index + 1) % n || s.index == (t.index + 1) % n)) {
          // Neighbours share a corner; they meet elsewhere only by folding
          // back onto each other (or in a contour of two sides).
          const Segment& first = t.index == (s.index + 1) % n ? s : t;
          const Segment& second = &first == &s ? t : s;
          if (n < 3 || squared_distance_to_segment(first.a, second.a, second.b) <= squared_tolerance ||
              squared_distance_to_segment(second.b, first.a, first.b) <= squared_tolerance) {
            return true;
          }
          continue;
        }
        if (segments_meet(s.a, s.b, t.a, t.b, squared_tolerance)) return true;
      }
    }
  }
  return false;
}

namespace fill_rule_steps {

// The scanbeams each side spans (the rows between consecutive distinct
// corner heights): the clipping walks every active side in every beam.
std::uint64_t beam_work(std::span<const SvgPath> contours, std::size_t sides) {
  std::vector<float> heights;
  heights.reserve(sides);
  for (const SvgPath& contour : contours) {
    for (const Vector2 p : contour) heights.push_back(p.y);
  }
  std::ranges::sort(heights);
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  std::uint64_t work = 0;
  for (const SvgPath& contour : contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const float a = contour[i].y, b = contour[i + 1 == contour.size() ? 0 : i + 1].y;
      const auto low = std::ranges::lower_bound(heights, std::min(a, b));
      const auto high = std::ranges::lower_bound(heights, std::max(a, b));
      work += static_cast<std::uint64_t>(high - low);
    }
  }
  return work;
}

}  // namespace fill_rule_steps

std::optional<std::uint64_t> svg_fill_work(std::span<const SvgPath> contours) {
  using namespace fill_rule_steps;
  const Sides sides = sides_of(contours);
  const std::vector<Segment>& segments = sides.segments;
  const double min_x = sides.min_x, min_y = sides.min_y, max_x = sides.max_x, max_y = sides.max_y;
  if (segments.empty()) return 0;
  if (!sides.finite) return std::nullopt;
  const std::uint64_t beams = beam_work(contours, segments.size());
  if (beams > kSvgShapeFillWork) return std::nullopt;

  // Crossings, counted in the cells of a grid where they fall: each side
  // goes into the cells its own length passes, row by row.
  const double size = std::max(max_x - min_x, max_y - min_y);
  if (!(size > 0)) return beams;
  const SideGrid grid(segments.size(), size);
  const std::size_t side = grid.side;
  const auto cell_of = [&](double v, double low) { return grid.cell_of(v, low); };
  const auto for_each_cell = [&](const Segment& s, auto&& each) {
    const std::size_t y0 = cell_of(std::min(s.a.y, s.b.y), min_y), y1 = cell_of(std::max(s.a.y, s.b.y), min_y);
    for (std::size_t y = y0; y <= y1; ++y) {
      // The part of the side within the row, a little grown.
      double x_low = std::min(s.a.x, s.b.x), x_high = std::max(s.a.x, s.b.x);
      if (s.a.y != s.b.y) {
        const double band_low = min_y + static_cast<double>(y) * grid.cell, band_high = band_low + grid.cell;
        const double t0 = std::clamp((band_low - s.a.y) / (s.b.y - s.a.y), 0.0, 1.0);
        const double t1 = std::clamp((band_high - s.a.y) / (s.b.y - s.a.y), 0.0, 1.0);
        const double xa = s.a.x + t0 * (s.b.x - s.a.x), xb = s.a.x + t1 * (s.b.x - s.a.x);
        x_low = std::min(xa, xb) - 1e-9 * size;
        x_high = std::max(xa, xb) + 1e-9 * size;
      }
      for (std::size_t x = cell_of(x_low, min_x); x <= cell_of(x_high, min_x); ++x) each(y * side + x);
    }
  };
  const std::size_t entry_budget = 64 * segments.size() + 65536;
  std::vector<std::uint32_t> cell_start(side * side + 1, 0);
  std::size_t entries = 0;
  for (const Segment& s : segments) {
    for_each_cell(s, [&](std::size_t c) {
      ++cell_start[c + 1];
      ++entries;
    });
    if (entries > entry_budget) return std::nullopt;
  }
  for (std::size_t c = 0; c < side * side; ++c) cell_start[c + 1] += cell_start[c];
  std::vector<std::uint32_t> in_cell(entries);
  {
    std::vector<std::uint32_t> fill(cell_start.begin(), cell_start.end() - 1);
    for (std::uint32_t k = 0; k < segments.size(); ++k) {
      for_each_cell(segments[k], [&](std::size_t c) { in_cell[fill[c]++] = k; });
    }
  }
  std::uint64_t tests = 0, crossings = 0;
  const std::uint64_t test_budget = 1024 * static_cast<std::uint64_t>(segments.size()) + (1u << 20);
  for (std::size_t c = 0; c < side * side; ++c) {
    for (std::uint32_t i = cell_start[c]; i < cell_start[c + 1]; ++i) {
      const Segment& s = segments[in_cell[i]];
      for (std::uint32_t j = i + 1; j < cell_start[c + 1]; ++j) {
        if (++tests > test_budget) return std::nullopt;
        const Segment& t = segments[in_cell[j]];
        const double d1 = cross(s.a, s.b, t.a), d2 = cross(s.a, s.b, t.b);
        if (!opposite(d1, d2) || !opposite(cross(t.a, t.b, s.a), cross(t.a, t.b, s.b))) continue;
        // Counted once, in the cell that holds the crossing.
        const double u = d1 / (d1 - d2);
        const double x = t.a.x + u * (t.b.x - t.a.x), y = t.a.y + u * (t.b.y - t.a.y);
        if (cell_of(y, min_y) * side + cell_of(x, min_x) != c) continue;
        if (++crossings > kSvgShapeCrossings) return std::nullopt;
      }
    }
  }
  const std::uint64_t work = beams + crossings * kSvgCrossingWork;
  if (work > kSvgShapeFillWork) return std::nullopt;
  return work;
}

double svg_nonzero_area(const SvgPath& contour) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Vector2 p : contour) {
    min_x = std::min<double>(min_x, p.x);
    min_y = std::min<double>(min_y, p.y);
    max_x = std::max<double>(max_x, p.x);
    max_y = std::max<double>(max_y, p.y);
  }
  const double half = std::max(max_x - min_x, max_y - min_y) / 2;
  if (!(half > 0) || !std::isfinite(half)) return 0;
  const double centre_x = (min_x + max_x) / 2, centre_y = (min_y + max_y) / 2;
  const double scale = std::ldexp(1.0, 29 - std::ilogb(half) - 1);  // as resolve_svg_fill places points
  ClipperLib::Path path;
  path.reserve(contour.size());
  for (const Vector2 p : contour) {
    path.emplace_back(static_cast<ClipperLib::cInt>(std::llround((p.x - centre_x) * scale)),
                      static_cast<ClipperLib::cInt>(std::llround((p.y - centre_y) * scale)));
  }
  ClipperLib::Paths filled;
  try {
    ClipperLib::SimplifyPolygon(path, filled, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException&) {
    return 0;
  }
  double area = 0;
  for (const ClipperLib::Path& ring : filled) area += ClipperLib::Area(ring);
  return std::fabs(area) / (scale * scale);
}

// The placement of the contours on Clipper's grid, the corners given, and
// Clipper's union of them.
struct SvgFilledArea::United {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  double centre_x = 0, centre_y = 0, scale = 1;
  std::unordered_map<std::uint64_t, Vector2> given;
  ClipperLib::Paths outlines;
};

namespace fill_rule_steps {

std::uint64_t grid_key(const ClipperLib::IntPoint& q) {
  return (static_cast<std::uint64_t>(q.X) << 32) ^ static_cast<std::uint64_t>(q.Y & 0xFFFFFFFF);
}

}  // namespace fill_rule_steps

SvgFilledArea::SvgFilledArea(std::span<const SvgPath> contours, bool even_odd) {
  auto united = std::make_shared<United>();
  United& u = *united;
  for (const SvgPath& contour : contours) {
    for (const Vector2 p : contour) {
      u.min_x = std::min<double>(u.min_x, p.x);
      u.min_y = std::min<double>(u.min_y, p.y);
      u.max_x = std::max<double>(u.max_x, p.x);
      u.max_y = std::max<double>(u.max_y, p.y);
    }
  }
  const double half = std::max(u.max_x - u.min_x, u.max_y - u.min_y) / 2;
  if (!(half > 0) || !std::isfinite(half)) return;
  u.centre_x = (u.min_x + u.max_x) / 2, u.centre_y = (u.min_y + u.max_y) / 2;
  u.scale = std::ldexp(1.0, 29 - std::ilogb(half) - 1);  // half * scale in [2^28, 2^29)

  // Each corner comes back as it was given; only the crossings Clipper
  // adds are new points, kept inside the contours' bounds.
  ClipperLib::Paths paths;
  paths.reserve(contours.size());
  for (const SvgPath& contour : contours) {
    ClipperLib::Path path;
    path.reserve(contour.size());
    for (const Vector2 p : contour) {
      path.emplace_back(static_cast<ClipperLib::cInt>(std::llround((p.x - u.centre_x) * u.scale)),
                        static_cast<ClipperLib::cInt>(std::llround((p.y - u.centre_y) * u.scale)));
      u.given.try_emplace(fill_rule_steps::grid_key(path.back()), p);
    }
    paths.push_back(std::move(path));
  }
  ClipperLib::Clipper clipper;
  const ClipperLib::PolyFillType fill = even_odd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  try {
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    if (!clipper.Execute(ClipperLib::ctUnion, u.outlines, fill, fill)) return;
  } catch (const ClipperLib::clipperException&) {
    return;
  }
  united_ = std::move(united);
}

std::vector<SvgRegion> SvgFilledArea::regions(bool snap, bool* snapped) const {
  if (!united_) return {};
  const United& u = *united_;
  // About a millionth of the drawing's size (2^30 / 2^20), as close as
  // svg_contours_meet counts as meeting.
  const ClipperLib::cInt tolerance = snap ? 1 << 10 : 0;
  // The union's outlines cross nowhere; traced again, they also separate
  // where they touch.
  const auto traced = detail::trace_filled_outlines(u.outlines, tolerance, snapped);
  if (!traced) return {};

  const auto to_path = [&](const ClipperLib::Path& path) {
    SvgPath out;
    out.reserve(path.size());
    for (const ClipperLib::IntPoint& q : path) {
      if (const auto found = u.given.find(fill_rule_steps::grid_key(q)); found != u.given.end()) {
        out.push_back(found->second);
        continue;
      }
      out.push_back(
          {static_cast<float>(std::clamp(static_cast<double>(q.X) / u.scale + u.centre_x, u.min_x, u.max_x)),
           static_cast<float>(std::clamp(static_cast<double>(q.Y) / u.scale + u.centre_y, u.min_y, u.max_y))});
    }
    return fill_rule_steps::without_repeats(std::move(out));
  };
  std::vector<SvgRegion> regions;
  regions.reserve(traced->size());
  for (const detail::IntRegion& region : *traced) {
    SvgPath outer = to_path(region.outer);
    if (outer.empty()) continue;  // nothing but a spike once in floats
    SvgRegion& out = regions.emplace_back(SvgRegion{std::move(outer), {}});
    for (const detail::IntRing& hole : region.holes) {
      if (SvgPath ring = to_path(hole); !ring.empty()) out.holes.push_back(std::move(ring));
    }
  }
  return regions;
}

}  // namespace rulka::format
