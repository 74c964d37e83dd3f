// Joining holes to the outline (after Eberly, "Triangulation by Ear
// Clipping", section 5). Holes are taken rightmost first; from a hole's
// rightmost point h the bridge goes to the nearest outline point c whose
// segment h-c stays inside and properly crosses no edge. The outline grows
// by each joined hole, so later holes may bridge to earlier ones.
//
// Notation: entries are every point of the outline and of all holes, plus
// the two copies each bridge makes; the outline is a linked list over them
// (next_, prev_), ordered by keys (order_) so that ties in distance go to
// the entry met first along the outline. A site is one position and the
// entries at it. Two grids over the whole region (cells at coordinate
// quantiles) keep the work near each hole: one of sites (nearest candidates
// by growing rings of cells) and one of edges (the inside test casts its ray
// along one row of cells; the crossing test looks only at the cells the
// bridge passes).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/quantile_axis.hpp"
#include "svg/solid.hpp"

namespace rulka::format {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

double cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

bool same_point(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

// Strictly opposite signs (a zero is no crossing).
bool on_opposite_sides(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

bool properly_cross(Vector2 h, Vector2 c, Vector2 a, Vector2 b) {
  const double hx = h.x, hy = h.y;
  const double dx = static_cast<double>(c.x) - hx, dy = static_cast<double>(c.y) - hy;
  const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
  return on_opposite_sides(cross(dx, dy, a.x - hx, a.y - hy), cross(dx, dy, b.x - hx, b.y - hy)) &&
         on_opposite_sides(cross(ex, ey, hx - a.x, hy - a.y),
                           cross(ex, ey, c.x - static_cast<double>(a.x), c.y - static_cast<double>(a.y)));
}

enum class EdgeKind : std::uint8_t { Outline, PendingHole, Bridge };

class Bridger {
 public:
  Bridger(std::vector<SvgRingEntry> outer, std::span<const std::vector<SvgRingEntry>> holes) {
    std::size_t total = outer.size();
    for (const auto& hole : holes) total += hole.size() + 2;
    entries_ = std::move(outer);
    entries_.reserve(total);
    next_.reserve(total);
    prev_.reserve(total);
    order_.reserve(total);
    in_outline_.reserve(total);
    next_copy_.reserve(total);
    const auto outline_size = static_cast<std::uint32_t>(entries_.size());
    next_.resize(outline_size);
    prev_.resize(outline_size);
    order_.resize(outline_size);
    in_outline_.assign(outline_size, 1);
    next_copy_.assign(outline_size, kNone);
    for (std::uint32_t i = 0; i < outline_size; ++i) {
      next_[i] = i + 1 == outline_size ? 0 : i + 1;
      prev_[i] = i == 0 ? outline_size - 1 : i - 1;
      order_[i] = (static_cast<std::uint64_t>(i) + 1) << 32;
    }
    for (std::uint32_t i = 0; i < outline_size; ++i) add_edge(i, next_[i], EdgeKind::Outline);
    for (const auto& hole : holes) {
      if (hole.empty()) continue;
      HoleRange range{static_cast<std::uint32_t>(entries_.size()), static_cast<std::uint32_t>(hole.size()),
                      static_cast<std::uint32_t>(edge_a_.size())};
      for (const SvgRingEntry& entry : hole) push_entry(entry);
      for (std::uint32_t k = 0; k < range.size; ++k) {
        const std::uint32_t e = range.begin + k;
        next_[e] = k + 1 == range.size ? range.begin : e + 1;
        prev_[e] = k == 0 ? range.begin + range.size - 1 : e - 1;
      }
      for (std::uint32_t k = 0; k < range.size; ++k)
        add_edge(range.begin + k, next_[range.begin + k], EdgeKind::PendingHole);
      holes_.push_back(range);
    }
    build_grids();
  }

  std::vector<SvgRingEntry> run() {
    if (entries_.empty()) return {};
    // Rightmost holes first; equal maxima keep their order.
    std::vector<float> reach(holes_.size());
    for (std::size_t k = 0; k < holes_.size(); ++k) reach[k] = entries_[rightmost(holes_[k])].point.x;
    std::vector<std::size_t> order(holes_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return total_order_less(reach[b], reach[a]); });
    for (const std::size_t k : order) {
      // A hole whose lobes meet at its rightmost point passes it more than
      // once, with one corner each: the bridge leaves from the first pass
      // that sees an end cleanly (from another it would cut a lobe).
      std::uint32_t h = rightmost(holes_[k]);
      bool clean = false;
      std::uint32_t c = choose_bridge_end(h, &clean);
      for (std::uint32_t i = 0; !clean && i < holes_[k].size; ++i) {
        const std::uint32_t pass = holes_[k].begin + i;
        if (pass == h || !same_point(entries_[pass].point, entries_[h].point)) continue;
        if (const std::uint32_t end = choose_bridge_end(pass, &clean); clean) {
          h = pass;
          c = end;
        }
      }
      if (work_ > work_budget()) return {};
      if (c != kNone) join(holes_[k], h, c);
    }
    std::vector<SvgRingEntry> merged;
    merged.reserve(entries_.size());
    std::uint32_t e = 0;
    do {
      merged.push_back(entries_[e]);
      e = next_[e];
    } while (e != 0 && merged.size() <= entries_.size());
    return merged;
  }

 private:
  struct HoleRange {
    std::uint32_t begin = 0, size = 0;
    std::uint32_t first_edge = 0;  // its edges are size consecutive edges from here
  };
  struct Candidate {
    float distance_squared;
    std::uint64_t order;
    std::uint32_t site;
    bool operator>(const Candidate& o) const {
      return distance_squared != o.distance_squared ? distance_squared > o.distance_squared : order > o.order;
    }
  };

  // A new entry, not (yet) on the outline.
  std::uint32_t push_entry(const SvgRingEntry& entry) {
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    next_.push_back(kNone);
    prev_.push_back(kNone);
    order_.push_back(0);
    in_outline_.push_back(0);
    next_copy_.push_back(kNone);
    site_of_.push_back(0);  // set by the caller once sites exist
    return index;
  }

  // Puts an entry on the outline with its order key, keeping its site's
  // summary (entries on the outline, smallest key) up to date.
  void enter_outline(std::uint32_t e, std::uint64_t key) {
    order_[e] = key;
    const std::uint32_t site = site_of_[e];
    if (!in_outline_[e]) {
      in_outline_[e] = 1;
      ++site_outline_count_[site];
    }
    site_first_order_[site] = std::min(site_first_order_[site], key);
  }

  std::uint32_t add_edge(std::uint32_t a, std::uint32_t b, EdgeKind kind) {
    const auto index = static_cast<std::uint32_t>(edge_a_.size());
    edge_a_.push_back(a);
    edge_b_.push_back(b);
    edge_kind_.push_back(kind);
    edge_stamp_.push_back(0);
    return index;
  }

  // The point with the largest x, the last of them in ring order.
  std::uint32_t rightmost(const HoleRange& hole) const {
    std::uint32_t best = hole.begin;
    for (std::uint32_t k = 1; k < hole.size; ++k) {
      const std::uint32_t e = hole.begin + k;
      if (!total_order_less(entries_[e].point.x, entries_[best].point.x)) best = e;
    }
    return best;
  }

  // --- grids ---------------------------------------------------------------

  void build_grids() {
    std::vector<double> xs, ys;
    xs.reserve(entries_.size());
    ys.reserve(entries_.size());
    for (const SvgRingEntry& e : entries_) {
      if (!std::isnan(e.point.x)) xs.push_back(e.point.x);
      if (!std::isnan(e.point.y)) ys.push_back(e.point.y);
    }
    const auto side =
        static_cast<std::size_t>(std::clamp(std::round(std::sqrt(static_cast<double>(entries_.size()))), 1.0, 2048.0));
    x_axis_ = QuantileAxis::at_quantiles(std::move(xs), side);
    y_axis_ = QuantileAxis::at_quantiles(std::move(ys), side);
    columns_ = x_axis_.cells();
    rows_ = y_axis_.cells();
    const double size =
        std::max(x_axis_.bounds.back() - x_axis_.bounds.front(), y_axis_.bounds.back() - y_axis_.bounds.front());
    on_top_squared_ = (1e-6 * size) * (1e-6 * size);
    // Points and edges known now go into flat cell lists (counted, then
    // filled); the few bridges made later get lists of their own.
    const std::size_t cells = columns_ * rows_;
    // Sites: entries at one position form one site, so a crowd of equal
    // points (outlines that touch, holes shrunk to nothing) is one candidate.
    std::vector<std::uint32_t> by_position(entries_.size());
    std::iota(by_position.begin(), by_position.end(), 0u);
    std::ranges::sort(by_position, [&](std::uint32_t a, std::uint32_t b) {
      const Vector2 p = entries_[a].point, q = entries_[b].point;
      const int x = total_order_compare(p.x, q.x);
      return x != 0 ? x < 0 : total_order_less(p.y, q.y);
    });
    site_of_.assign(entries_.size(), 0);
    site_member_start_.clear();
    for (std::size_t k = 0; k < by_position.size(); ++k) {
      const std::uint32_t e = by_position[k];
      if (k == 0 || !same_point(entries_[e].point, entries_[by_position[k - 1]].point)) {
        site_point_.push_back(entries_[e].point);
        site_member_start_.push_back(static_cast<std::uint32_t>(k));
      }
      site_of_[e] = static_cast<std::uint32_t>(site_point_.size() - 1);
    }
    site_member_start_.push_back(static_cast<std::uint32_t>(by_position.size()));
    site_members_ = std::move(by_position);
    site_outline_count_.assign(site_point_.size(), 0);
    site_first_order_.assign(site_point_.size(), std::numeric_limits<std::uint64_t>::max());
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
      if (in_outline_[e]) {
        ++site_outline_count_[site_of_[e]];
        site_first_order_[site_of_[e]] = std::min(site_first_order_[site_of_[e]], order_[e]);
      }
    }
    point_start_.assign(cells + 1, 0);
    for (const Vector2& p : site_point_) ++point_start_[cell_of(p) + 1];
    for (std::size_t c = 0; c < cells; ++c) point_start_[c + 1] += point_start_[c];
    point_list_.resize(site_point_.size());
    std::vector<std::uint32_t> fill(point_start_.begin(), point_start_.end() - 1);
    for (std::uint32_t site = 0; site < site_point_.size(); ++site)
      point_list_[fill[cell_of(site_point_[site])]++] = site;

    edge_start_.assign(cells + 1, 0);
    for (std::uint32_t s = 0; s < edge_a_.size(); ++s) {
      for_each_segment_cell(entries_[edge_a_[s]].point, entries_[edge_b_[s]].point,
                            [&](std::size_t cell) { ++edge_start_[cell + 1]; });
    }
    for (std::size_t c = 0; c < cells; ++c) edge_start_[c + 1] += edge_start_[c];
    edge_list_.resize(edge_start_.back());
    fill.assign(edge_start_.begin(), edge_start_.end() - 1);
    for (std::uint32_t s = 0; s < edge_a_.size(); ++s) {
      for_each_segment_cell(entries_[edge_a_[s]].point, entries_[edge_b_[s]].point,
                            [&](std::size_t cell) { edge_list_[fill[cell]++] = s; });
    }
    bridge_head_.assign(cells, kNone);
  }

  std::size_t cell_of(Vector2 p) const { return row_of(p.y) * columns_ + column_of(p.x); }

  // Every entry at a site, copies included.
  template <class Each>
  void for_each_entry_at(std::uint32_t site, Each&& each) const {
    for (std::uint32_t k = site_member_start_[site]; k < site_member_start_[site + 1]; ++k) {
      for (std::uint32_t e = site_members_[k]; e != kNone; e = next_copy_[e]) each(e);
    }
  }

  template <class Each>
  void for_each_edge_in(std::size_t cell, Each&& each) {
    work_ += edge_start_[cell + 1] - edge_start_[cell] + 1;
    for (std::uint32_t k = edge_start_[cell]; k < edge_start_[cell + 1]; ++k) each(edge_list_[k]);
    for (std::uint32_t k = bridge_head_[cell]; k != kNone; k = bridge_next_[k]) each(bridge_edge_[k]);
  }

  std::size_t column_of(double x) const { return x_axis_.cell_of(x); }
  std::size_t row_of(double y) const { return y_axis_.cell_of(y); }

  // Every cell the segment a-b passes, row by row, padded by a cell on each
  // side against rounding.
  template <class Each>
  void for_each_segment_cell(Vector2 a, Vector2 b, Each&& each) const {
    const double ay = a.y, by = b.y;
    const double y_low = std::min(ay, by), y_high = std::max(ay, by);
    const std::size_t r0 = row_of(y_low), r1 = row_of(y_high);
    for (std::size_t r = r0; r <= r1; ++r) {
      double x_from = std::min<double>(a.x, b.x), x_to = std::max<double>(a.x, b.x);
      if (ay != by) {
        const double band_low = std::max(y_low, y_axis_.bounds[r]);
        const double band_high = std::min(y_high, y_axis_.bounds[r + 1]);
        const double x_low = a.x + (band_low - ay) / (by - ay) * (static_cast<double>(b.x) - a.x);
        const double x_high = a.x + (band_high - ay) / (by - ay) * (static_cast<double>(b.x) - a.x);
        x_from = std::min(x_low, x_high);
        x_to = std::max(x_low, x_high);
      }
      const std::size_t c0 = column_of(x_from), c1 = column_of(x_to);
      for (std::size_t c = c0 == 0 ? 0 : c0 - 1; c <= std::min(c1 + 1, columns_ - 1); ++c) each(r * columns_ + c);
    }
  }

  void add_bridge_to_grid(std::uint32_t s) {
    for_each_segment_cell(entries_[edge_a_[s]].point, entries_[edge_b_[s]].point, [&](std::size_t cell) {
      bridge_edge_.push_back(s);
      bridge_next_.push_back(bridge_head_[cell]);
      bridge_head_[cell] = static_cast<std::uint32_t>(bridge_edge_.size() - 1);
    });
  }

  // --- the tests of a bridge ------------------------------------------------

  // The crossing rule over the outline's edges (bridges come in pairs that
  // cancel, so they are left out), along the row of cells to the right.
  bool inside_outline(Vector2 p) {
    ++stamp_;
    bool inside = false;
    const std::size_t row = row_of(p.y);
    for (std::size_t c = column_of(p.x); c < columns_; ++c) {
      for_each_edge_in(row * columns_ + c, [&](std::uint32_t s) {
        if (edge_stamp_[s] == stamp_) return;
        edge_stamp_[s] = stamp_;
        if (edge_kind_[s] != EdgeKind::Outline) return;
        const Vector2 a = entries_[edge_a_[s]].point, b = entries_[edge_b_[s]].point;
        if ((p.y < a.y) == (p.y < b.y)) return;
        const double t = (static_cast<double>(p.y) - a.y) / (static_cast<double>(b.y) - a.y);
        if (p.x < a.x + t * (static_cast<double>(b.x) - a.x)) inside = !inside;
      });
    }
    return inside;
  }

  // Edges of the outline, of the bridges and of every hole not yet joined
  // (a bridge through one of them would cut it apart), except edges that
  // touch h or c.
  bool crosses_an_edge(Vector2 h, Vector2 c) {
    ++stamp_;
    bool crossed = false;
    for_each_segment_cell(h, c, [&](std::size_t cell) {
      if (crossed) return;
      for_each_edge_in(cell, [&](std::uint32_t s) {
        if (crossed || edge_stamp_[s] == stamp_) return;
        edge_stamp_[s] = stamp_;
        const Vector2 a = entries_[edge_a_[s]].point, b = entries_[edge_b_[s]].point;
        if (same_point(a, h) || same_point(a, c) || same_point(b, h) || same_point(b, c)) return;
        if (properly_cross(h, c, a, b)) crossed = true;
      });
    });
    return crossed;
  }

  bool on_top(Vector2 h, Vector2 c) const {
    const double dx = static_cast<double>(c.x) - h.x, dy = static_cast<double>(c.y) - h.y;
    return dx * dx + dy * dy <= on_top_squared_;
  }

  // Whether some point of the outline or of a hole (other than at h or c)
  // lies on the open segment h-c, within the ear clipper's relative 1e-6:
  // a bridge through a point, or along an edge, leaves a corner the caps
  // cannot close (a hole's side running on from the bridge, say).
  bool passes_a_point(Vector2 h, Vector2 c) {
    const double dx = static_cast<double>(c.x) - h.x, dy = static_cast<double>(c.y) - h.y;
    const double length_squared = dx * dx + dy * dy;
    bool passed = false;
    for_each_segment_cell(h, c, [&](std::size_t cell) {
      if (passed) return;
      work_ += point_start_[cell + 1] - point_start_[cell] + 1;
      for (std::uint32_t k = point_start_[cell]; k < point_start_[cell + 1] && !passed; ++k) {
        const Vector2 v = site_point_[point_list_[k]];
        if (same_point(v, h) || same_point(v, c)) continue;
        const double vx = static_cast<double>(v.x) - h.x, vy = static_cast<double>(v.y) - h.y;
        const double along = vx * dx + vy * dy;
        if (!(along > 0 && along < length_squared)) continue;
        const double off = cross(dx, dy, vx, vy);
        passed = off * off <= 1e-12 * length_squared * (vx * vx + vy * vy);
      }
    });
    return passed;
  }

  // The entry at `site` a bridge from hole entry h may end at, or none:
  // the bridge leaves h into the region (not along or into the hole), ends
  // inside the outline's corner at that entry, stays inside, and meets no
  // edge and no point on its way. Sites on top of h are left out before this.
  std::uint32_t acceptable_end(std::uint32_t h, std::uint32_t site) {
    const Vector2 hp = entries_[h].point, c = site_point_[site];
    if (!corner_holds(h, c)) return kNone;
    const std::uint32_t e = entry_facing(site, hp);
    if (e == kNone || !corner_holds(e, hp)) return kNone;
    const Vector2 middle{static_cast<float>((static_cast<double>(hp.x) + c.x) / 2.0),
                         static_cast<float>((static_cast<double>(hp.y) + c.y) / 2.0)};
    if (!inside_outline(middle) || crosses_an_edge(hp, c) || passes_a_point(hp, c)) return kNone;
    return e;
  }

  // Whether the direction to `target` lies strictly inside the corner at
  // entry e (the wedge turning counter-clockwise from the next edge to the
  // previous one): the region's side, for the outline and for a hole alike.
  bool corner_holds(std::uint32_t e, Vector2 target) const {
    const Vector2 p = entries_[e].point;
    const Vector2 before = entries_[prev_[e]].point, after = entries_[next_[e]].point;
    const double ax = static_cast<double>(before.x) - p.x, ay = static_cast<double>(before.y) - p.y;
    const double bx = static_cast<double>(after.x) - p.x, by = static_cast<double>(after.y) - p.y;
    const double dx = static_cast<double>(target.x) - p.x, dy = static_cast<double>(target.y) - p.y;
    if (cross(bx, by, ax, ay) > 0) return cross(bx, by, dx, dy) > 0 && cross(dx, dy, ax, ay) > 0;
    return !(cross(ax, ay, dx, dy) >= 0 && cross(dx, dy, bx, by) >= 0);
  }

  // A point met more than once along the outline (an earlier bridge's end,
  // outlines touching) has one corner per visit; the bridge must leave from
  // the one whose corner faces the hole, or slits would cross. Without such
  // a corner, the first along the outline.
  std::uint32_t entry_facing(std::uint32_t site, Vector2 target) const {
    std::vector<std::uint32_t> visits;
    for_each_entry_at(site, [&](std::uint32_t e) {
      if (in_outline_[e]) visits.push_back(e);
    });
    std::ranges::sort(visits, [&](std::uint32_t a, std::uint32_t b) { return order_[a] < order_[b]; });
    if (visits.size() > 1) {
      for (const std::uint32_t e : visits) {
        if (corner_holds(e, target)) return e;
      }
    }
    return visits.empty() ? kNone : visits.front();
  }

  // The outline's entries by growing rings of cells around h, nearest first
  // (ties in outline order): the first acceptable one, else the nearest.
  // `clean`, when given, tells whether the end passed every test (or is
  // only the nearest, for want of one that does).
  std::uint32_t choose_bridge_end(std::uint32_t h, bool* clean = nullptr) {
    if (clean) *clean = false;
    const Vector2 hp = entries_[h].point;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
    const auto cx = static_cast<std::ptrdiff_t>(column_of(hp.x)), cy = static_cast<std::ptrdiff_t>(row_of(hp.y));
    const auto columns = static_cast<std::ptrdiff_t>(columns_), rows = static_cast<std::ptrdiff_t>(rows_);
    // The nearest site of all, for when none is acceptable. Sites on top
    // of h are never acceptable, so they only compete for this.
    std::optional<Candidate> nearest;
    const auto consider_nearest = [&](const Candidate& c) {
      if (!nearest || *nearest > c) nearest = c;
    };
    const auto visit = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
      if (x < 0 || y < 0 || x >= columns || y >= rows) return;
      const auto cell = static_cast<std::size_t>(y * columns + x);
      work_ += point_start_[cell + 1] - point_start_[cell] + 1;
      for (std::uint32_t k = point_start_[cell]; k < point_start_[cell + 1]; ++k) {
        const std::uint32_t site = point_list_[k];
        if (site_outline_count_[site] == 0) continue;
        const float dx = site_point_[site].x - hp.x, dy = site_point_[site].y - hp.y;
        const Candidate candidate{dx * dx + dy * dy, site_first_order_[site], site};
        if (on_top(hp, site_point_[site])) {
          consider_nearest(candidate);
        } else {
          heap.push(candidate);
        }
      }
    };
    for (std::ptrdiff_t r = 0;; ++r) {
      // The ring of cells at distance r, clipped to the grid.
      const std::ptrdiff_t y0 = std::max<std::ptrdiff_t>(cy - r, 0), y1 = std::min(cy + r, rows - 1);
      const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(cx - r, 0), x1 = std::min(cx + r, columns - 1);
      for (std::ptrdiff_t y = y0; y <= y1; ++y) {
        if (y == cy - r || y == cy + r) {
          for (std::ptrdiff_t x = x0; x <= x1; ++x) visit(x, y);
        } else {
          if (cx - r >= 0) visit(cx - r, y);
          if (r > 0 && cx + r < columns) visit(cx + r, y);
        }
      }
      const bool covered = cx - r <= 0 && cy - r <= 0 && cx + r >= columns - 1 && cy + r >= rows - 1;
      // Entries outside the visited block lie at least this far from h.
      double bound = INFINITY;
      if (cx - r > 0) bound = std::min(bound, hp.x - x_axis_.bounds[static_cast<std::size_t>(cx - r)]);
      if (cx + r < columns - 1) bound = std::min(bound, x_axis_.bounds[static_cast<std::size_t>(cx + r + 1)] - hp.x);
      if (cy - r > 0) bound = std::min(bound, hp.y - y_axis_.bounds[static_cast<std::size_t>(cy - r)]);
      if (cy + r < rows - 1) bound = std::min(bound, y_axis_.bounds[static_cast<std::size_t>(cy + r + 1)] - hp.y);
      const double settled = bound > 0 ? bound * bound * (1 - 1e-6) : 0.0;
      if (work_ > work_budget()) return kNone;
      while (!heap.empty() && (covered || heap.top().distance_squared < settled)) {
        if (work_ > work_budget()) return kNone;
        const Candidate candidate = heap.top();
        heap.pop();
        consider_nearest(candidate);
        if (const std::uint32_t e = acceptable_end(h, candidate.site); e != kNone) {
          if (clean) *clean = true;
          return e;
        }
      }
      if (covered) return nearest ? entry_facing(nearest->site, hp) : kNone;
    }
  }

  // --- joining ----------------------------------------------------------------

  // Order keys for `count` entries between c and the entry after it;
  // renumbers the whole outline when the gap is too narrow.
  std::uint64_t key_step(std::uint32_t c, std::uint64_t count) {
    for (int attempt = 0;; ++attempt) {
      const std::uint64_t low = order_[c];
      const std::uint32_t after = next_[c];
      const std::uint64_t high = after == 0 ? std::numeric_limits<std::uint64_t>::max() : order_[after];
      const std::uint64_t step = (high - low) / (count + 1);
      if (step > 0 || attempt > 0) return step;
      std::uint64_t outline = 0;
      std::uint32_t e = 0;
      do {
        ++outline;
        e = next_[e];
      } while (e != 0);
      const std::uint64_t spacing = std::numeric_limits<std::uint64_t>::max() / (outline + count + 2);
      std::uint64_t key = spacing;
      std::ranges::fill(site_first_order_, std::numeric_limits<std::uint64_t>::max());
      e = 0;
      do {
        order_[e] = key;
        site_first_order_[site_of_[e]] = std::min(site_first_order_[site_of_[e]], key);
        key += spacing;
        e = next_[e];
      } while (e != 0);
    }
  }

  // The outline becomes: ..., c, h, the hole round to the point before h,
  // h again, c again, the rest.
  void join(const HoleRange& hole, std::uint32_t h, std::uint32_t c) {
    const std::uint32_t h_copy = push_entry(entries_[h]);
    const std::uint32_t c_copy = push_entry(entries_[c]);
    site_of_[h_copy] = site_of_[h];
    site_of_[c_copy] = site_of_[c];
    const std::uint64_t step = key_step(c, hole.size + 2);
    const std::uint32_t after = next_[c];
    const std::uint32_t before_h = prev_[h];
    next_[c] = h;
    prev_[h] = c;
    next_[before_h] = h_copy;
    prev_[h_copy] = before_h;
    next_[h_copy] = c_copy;
    prev_[c_copy] = h_copy;
    next_[c_copy] = after;
    prev_[after] = c_copy;

    std::uint64_t key = order_[c];
    for (std::uint32_t e = h;; e = next_[e]) {
      key += step;
      enter_outline(e, key);
      if (e == c_copy) break;
    }
    next_copy_[h_copy] = next_copy_[h];
    next_copy_[h] = h_copy;
    next_copy_[c_copy] = next_copy_[c];
    next_copy_[c] = c_copy;
    for (std::uint32_t k = 0; k < hole.size; ++k) edge_kind_[hole.first_edge + k] = EdgeKind::Outline;
    add_bridge_to_grid(add_edge(c, h, EdgeKind::Bridge));
  }

  // Ordinary regions take a few to a few hundred looks at cells, points
  // and edges per entry (a dense grid of tiny holes about 250); crowds of
  // nearly equal points can take far more, so past this the bridging gives
  // up and the shape is not made.
  std::size_t work_budget() const { return 1024 * entries_.size() + 1'000'000; }
  std::size_t work_ = 0;

  std::vector<SvgRingEntry> entries_;
  std::vector<std::uint32_t> next_, prev_;  // the outline, and each hole's ring until joined
  std::vector<std::uint64_t> order_;        // ascending along the outline from entry 0
  std::vector<std::uint8_t> in_outline_;
  std::vector<HoleRange> holes_;

  std::vector<std::uint32_t> edge_a_, edge_b_;
  std::vector<EdgeKind> edge_kind_;
  std::vector<std::uint32_t> edge_stamp_;
  std::uint32_t stamp_ = 0;

  std::size_t columns_ = 1, rows_ = 1;
  QuantileAxis x_axis_, y_axis_;
  double on_top_squared_ = 0;
  // Cell lists: sites (positions of the entries present at the start; the
  // copies bridges make are chained from their originals), edges present at
  // the start, and bridges.
  std::vector<std::uint32_t> point_start_, point_list_;          // sites by cell
  std::vector<std::uint32_t> next_copy_;                         // copies made by bridges, chained from the original
  std::vector<std::uint32_t> site_of_;                           // by entry
  std::vector<Vector2> site_point_;                              // by site
  std::vector<std::uint32_t> site_member_start_, site_members_;  // original entries by site
  std::vector<std::uint32_t> site_outline_count_;                // by site: its entries on the outline
  std::vector<std::uint64_t> site_first_order_;                  // by site: the smallest order key among them
  std::vector<std::uint32_t> edge_start_, edge_list_;
  std::vector<std::uint32_t> bridge_head_, bridge_next_, bridge_edge_;  // a list per cell
};

}  // namespace

std::vector<SvgRingEntry> bridge_holes(std::vector<SvgRingEntry> outer,
                                       std::span<const std::vector<SvgRingEntry>> holes) {
  if (holes.empty() || outer.empty()) return outer;
  return Bridger(std::move(outer), holes).run();
}

}  // namespace rulka::format
