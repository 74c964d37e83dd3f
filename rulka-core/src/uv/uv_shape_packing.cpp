#include "uv_shape_packing.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

namespace rulka::uv_detail {
namespace {

// Cells across the square.
constexpr int kCells = 512;
constexpr int kRowWords = kCells / 64;
// Widens every triangle by this share of a cell, so that the float rounding
// of the written coordinates cannot carry a corner out of its cells.
constexpr double kSlack = 1e-3;

using Row = std::array<std::uint64_t, kRowWords>;

// 64 cells of `row` from cell `start` on; cells outside the square are free.
std::uint64_t window(const Row& row, int start) {
  if (start >= kCells || start <= -64) return 0;
  const int word = start >= 0 ? start / 64 : -1;
  const int offset = start - word * 64;
  const std::uint64_t low = word >= 0 ? row[static_cast<std::size_t>(word)] : 0;
  const std::uint64_t high = word + 1 < kRowWords ? row[static_cast<std::size_t>(word + 1)] : 0;
  return offset == 0 ? low : (low >> offset) | (high << (64 - offset));
}

// An island's cells at one scale and turn: `cells` is the island itself,
// `grown` every cell closer to it than the gap between islands (rows and
// columns shifted by the gap), both as rows of 64-cell words.
struct Mask {
  int width = 0, height = 0, grow = 0, words = 0, grown_words = 0;
  std::vector<std::uint64_t> cells;  // height x words
  std::vector<std::uint64_t> grown;  // (height + 2 grow) x grown_words
  // Per row of the island, its longest run of cells (row, length), the
  // longest first.
  std::vector<std::pair<int, int>> longest_runs;
};

void set_run(std::uint64_t* row, int first, int last) {
  for (int word = first / 64; word <= last / 64; ++word) {
    const int from = std::max(first - word * 64, 0), to = std::min(last - word * 64, 63);
    const std::uint64_t ones =
        to - from == 63 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (to - from + 1)) - 1) << from;
    row[word] |= ones;
  }
}

// The first set cell at or after `from` in a row of `words` words; -1 when
// none. With `set` false, the first clear one (-1 past the end).
int next_cell(const std::uint64_t* row, int words, int from, bool set) {
  for (int word = from / 64; word < words; ++word) {
    std::uint64_t bits = set ? row[word] : ~row[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits) return word * 64 + std::countr_zero(bits);
  }
  return -1;
}

// The last clear cell of a row before cell `at`; -1 when none.
int free_cell_below(const std::uint64_t* row, int at) {
  for (int word = (at - 1) / 64; at > 0 && word >= 0; --word) {
    std::uint64_t clear = ~row[word];
    if (word == (at - 1) / 64 && (at % 64) != 0) clear &= (std::uint64_t{1} << (at % 64)) - 1;
    if (clear) return word * 64 + 63 - std::countl_zero(clear);
  }
  return -1;
}

// Cells [first, last] of the row, clamped to the mask.
void mark_cells(Mask& mask, int row, double x_low, double x_high) {
  if (!(x_low <= x_high)) return;
  const int first = std::clamp(static_cast<int>(std::floor(x_low - kSlack)), 0, mask.width - 1);
  const int last = std::clamp(static_cast<int>(std::floor(x_high + kSlack)), 0, mask.width - 1);
  set_run(&mask.cells[static_cast<std::size_t>(row * mask.words)], first, last);
}

// The rows a span of heights touches, widened by the slack.
std::pair<int, int> rows_of(const Mask& mask, double y_low, double y_high) {
  return {std::clamp(static_cast<int>(std::floor(y_low - kSlack)), 0, mask.height - 1),
          std::clamp(static_cast<int>(std::floor(y_high + kSlack)), 0, mask.height - 1)};
}

// The cells the segment touches.
void draw_segment(Mask& mask, std::array<double, 2> a, std::array<double, 2> b) {
  const auto [row_first, row_last] = rows_of(mask, std::min(a[1], b[1]), std::max(a[1], b[1]));
  for (int row = row_first; row <= row_last; ++row) {
    if (row_first == row_last || !(std::fabs(b[1] - a[1]) > kSlack)) {
      mark_cells(mask, row, std::min(a[0], b[0]), std::max(a[0], b[0]));
      continue;
    }
    // The part within the row's band, widened by the slack.
    const auto x_at = [&](double y) {
      const double t = std::clamp((y - a[1]) / (b[1] - a[1]), 0.0, 1.0);
      return a[0] + (b[0] - a[0]) * t;
    };
    const double x0 = x_at(row - kSlack), x1 = x_at(row + 1 + kSlack);
    mark_cells(mask, row, std::min(x0, x1), std::max(x0, x1));
  }
}

// The cells an island touches, in cell units from its origin.
Mask draw(const IslandShape& shape, Vector2 size, float s, bool turned, double cell, int grow,
          std::span<const int> reaches) {
  Mask mask;
  const Vector2 extent = turned ? Vector2{size.y, size.x} : size;
  mask.width = std::max(1, static_cast<int>(std::floor(extent.x * s / cell + kSlack)) + 1);
  mask.height = std::max(1, static_cast<int>(std::floor(extent.y * s / cell + kSlack)) + 1);
  mask.grow = grow;
  mask.words = (mask.width + 63) / 64;
  mask.cells.assign(static_cast<std::size_t>(mask.height * mask.words), 0);
  // As the placement writes them: turned, the old left edge on top.
  const auto at = [&](Vector2 p) -> std::array<double, 2> {
    const Vector2 local = turned ? Vector2{p.y * s, (size.x - p.x) * s} : Vector2{p.x * s, p.y * s};
    return {local.x / cell, local.y / cell};
  };
  const auto finite = [](std::array<double, 2> p) { return std::isfinite(p[0]) && std::isfinite(p[1]); };
  bool any = false;
  if (!shape.border.empty()) {
    // The border's cells, then per row the spans its winding number is not
    // zero on at the row's middle: every cell inside that the border does
    // not touch lies wholly in such a span.
    std::vector<std::vector<std::pair<double, int>>> crossings(static_cast<std::size_t>(mask.height));
    for (const auto& [p, q] : shape.border) {
      const auto a = at(p), b = at(q);
      if (!finite(a) || !finite(b)) continue;
      draw_segment(mask, a, b);
      any = true;
      if (a[1] == b[1]) continue;
      const bool up = a[1] < b[1];
      const double low = up ? a[1] : b[1], high = up ? b[1] : a[1];
      const int first = std::max(0, static_cast<int>(std::ceil(low - 0.5)));
      const int last = std::min(mask.height - 1, static_cast<int>(std::ceil(high - 0.5)) - 1);
      for (int row = first; row <= last; ++row) {
        const double y = row + 0.5;
        if (!(y >= low && y < high)) continue;
        crossings[static_cast<std::size_t>(row)].push_back(
            {a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), up ? 1 : -1});
      }
    }
    for (int row = 0; row < mask.height; ++row) {
      auto& list = crossings[static_cast<std::size_t>(row)];
      std::sort(list.begin(), list.end());
      int winding = 0;
      for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        winding += list[i].second;
        if (winding != 0) mark_cells(mask, row, list[i].first, list[i + 1].first);
      }
    }
  } else {
    for (const auto& t : shape.triangles) {
      const std::array<std::array<double, 2>, 3> p{at(t[0]), at(t[1]), at(t[2])};
      if (!finite(p[0]) || !finite(p[1]) || !finite(p[2])) continue;
      const double y_low = std::min({p[0][1], p[1][1], p[2][1]}), y_high = std::max({p[0][1], p[1][1], p[2][1]});
      const auto [row_first, row_last] = rows_of(mask, y_low, y_high);
      for (int row = row_first; row <= row_last; ++row) {
        // The triangle's x extent within the row's band, widened by the
        // slack: its corners there and its sides' crossings of the band.
        const double band_low = std::max<double>(row, y_low - kSlack);
        const double band_high = std::min<double>(row + 1, y_high + kSlack);
        double x_low = INFINITY, x_high = -INFINITY;
        for (int i = 0; i < 3; ++i) {
          const auto& a = p[i];
          const auto& b = p[(i + 1) % 3];
          if (a[1] >= band_low - kSlack && a[1] <= band_high + kSlack) {
            x_low = std::min(x_low, a[0]), x_high = std::max(x_high, a[0]);
          }
          for (const double y : {band_low, band_high}) {
            if ((a[1] - y) * (b[1] - y) < 0) {
              const double x = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
              x_low = std::min(x_low, x), x_high = std::max(x_high, x);
            }
          }
        }
        mark_cells(mask, row, x_low, x_high);
        any = any || x_low <= x_high;
      }
    }
  }
  // Nothing drawable: the whole box.
  if (!any) {
    for (int row = 0; row < mask.height; ++row)
      set_run(&mask.cells[static_cast<std::size_t>(row * mask.words)], 0, mask.width - 1);
  }

  const int grown_width = mask.width + 2 * grow, grown_height = mask.height + 2 * grow;
  mask.grown_words = (grown_width + 63) / 64;
  mask.grown.assign(static_cast<std::size_t>(grown_height * mask.grown_words), 0);
  // Runs of each row grown sideways, then spread over the rows above and
  // below.
  std::vector<std::pair<int, int>> runs;
  for (int row = 0; row < mask.height; ++row) {
    runs.clear();
    const std::uint64_t* own = &mask.cells[static_cast<std::size_t>(row * mask.words)];
    for (int x = next_cell(own, mask.words, 0, true); x >= 0 && x < mask.width;) {
      int end = next_cell(own, mask.words, x, false);
      if (end < 0 || end > mask.width) end = mask.width;
      runs.push_back({x, end - 1});
      if (mask.longest_runs.empty() || mask.longest_runs.back().first != row) mask.longest_runs.push_back({row, 0});
      mask.longest_runs.back().second = std::max(mask.longest_runs.back().second, end - x);
      x = end < mask.width ? next_cell(own, mask.words, end, true) : -1;
    }
    for (int dy = -grow; dy <= grow; ++dy) {
      const int reach = reaches[static_cast<std::size_t>(std::abs(dy))];
      std::uint64_t* target = &mask.grown[static_cast<std::size_t>((row + grow + dy) * mask.grown_words)];
      for (const auto& [first, last] : runs) set_run(target, first + grow - reach, last + grow + reach);
    }
  }
  std::stable_sort(mask.longest_runs.begin(), mask.longest_runs.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return mask;
}

class Grid {
 public:
  // Cells from `low` to before `high` may be taken; islands keep `gap`
  // cells apart.
  Grid(int low, int high, int gap) : low_(low), high_(high), gap_(gap) {
    for (FreeRuns& runs : free_) runs = {high - low, high - low, 0, true};
  }

  // Whether a run of `length` cells fits on the row at all, the gap kept
  // from the cells taken.
  bool run_fits(int row, int length) const {
    const FreeRuns& runs = free_[static_cast<std::size_t>(row)];
    if (runs.empty) return length <= high_ - low_;
    return runs.from_low >= length + gap_ || runs.to_high >= length + gap_ || runs.inner >= length + 2 * gap_;
  }

  // At (x, y), the cell offset of the island's origin: 0 when it fits, else
  // the least step right that might (at least 1).
  int blocked(const Mask& mask, int x, int y, int& hint) const {
    const int grown_height = mask.height + 2 * mask.grow;
    const auto test = [&](int g) -> int {
      const int row = y - mask.grow + g;
      if (row < 0 || row >= kCells) return 0;
      const std::uint64_t* own = &mask.grown[static_cast<std::size_t>(g * mask.grown_words)];
      const int start = x - mask.grow;
      int highest = -1;
      for (int w = 0; w < mask.grown_words; ++w) {
        const std::uint64_t hit = own[w] & window(rows_[static_cast<std::size_t>(row)], start + 64 * w);
        if (hit) highest = start + 64 * w + 63 - std::countl_zero(hit);
      }
      if (highest < 0) return 0;
      // Every offset that keeps a cell of the row over the taken cell fails
      // too: step until a free cell of the row (or none) comes over it.
      const int at = highest - start;
      return at - free_cell_below(own, at);
    };
    // Taken cells cluster: rows near the one that blocked last first.
    const int from = std::clamp(hint, 0, grown_height - 1);
    for (int d = 0; d < grown_height; ++d) {
      for (const int g : {from + d, from - d - 1}) {
        if (g < 0 || g >= grown_height) continue;
        if (const int step = test(g)) {
          hint = g;
          return step;
        }
      }
    }
    return 0;
  }

  // Every cell the rectangle touches.
  void take_rect(const UvRect& r, double cell) {
    const auto at = [&](float v) { return std::clamp(static_cast<int>(std::floor(v / cell)), 0, kCells - 1); };
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1)) return;
    for (int row = at(r.y0); row <= at(r.y1); ++row) {
      set_run(rows_[static_cast<std::size_t>(row)].data(), at(r.x0), at(r.x1));
      measure(row);
    }
  }

  void take(const Mask& mask, int x, int y) {
    for (int row = 0; row < mask.height; ++row) {
      Row& target = rows_[static_cast<std::size_t>(y + row)];
      const std::uint64_t* own = &mask.cells[static_cast<std::size_t>(row * mask.words)];
      for (int w = 0; w < mask.words; ++w) {
        if (!own[w]) continue;
        const int at = x + 64 * w, word = at / 64, offset = at % 64;
        target[static_cast<std::size_t>(word)] |= own[w] << offset;
        if (offset && word + 1 < kRowWords) target[static_cast<std::size_t>(word + 1)] |= own[w] >> (64 - offset);
      }
      measure(y + row);
    }
  }

 private:
  struct FreeRuns {
    int from_low, to_high, inner;  // free cells from `low` on, up to `high`, the longest between taken ones
    bool empty;                    // nothing taken
  };
  void measure(int row) {
    const std::uint64_t* cells = rows_[static_cast<std::size_t>(row)].data();
    FreeRuns runs{0, 0, 0, false};
    int last_taken = -1;
    for (int x = next_cell(cells, kRowWords, low_, true); x >= 0 && x < high_;) {
      if (last_taken < 0) {
        runs.from_low = x - low_;
      } else {
        runs.inner = std::max(runs.inner, x - last_taken - 1);
      }
      const int free = next_cell(cells, kRowWords, x, false);
      last_taken = (free < 0 ? kCells : free) - 1;
      x = free < 0 ? -1 : next_cell(cells, kRowWords, free, true);
    }
    if (last_taken < 0) {
      runs = {high_ - low_, high_ - low_, 0, true};
    } else {
      runs.to_high = std::max(0, high_ - 1 - last_taken);
    }
    free_[static_cast<std::size_t>(row)] = runs;
  }

  int low_, high_, gap_;
  std::array<Row, kCells> rows_{};
  std::array<FreeRuns, kCells> free_{};
};

}  // namespace

IslandShape island_shape(std::span<const Vector2> corners, std::span<const std::uint32_t> face_starts) {
  IslandShape shape;
  // Sides shared by two faces run both ways and cancel; what is left is
  // the border, valid for the winding rule when no face is turned over.
  // Corners are told apart by their bits alone.
  const auto key = [](Vector2 p) {
    return (std::uint64_t{std::bit_cast<std::uint32_t>(p.x)} << 32) | std::bit_cast<std::uint32_t>(p.y);
  };
  struct Side {
    std::uint64_t from, to;
    std::uint32_t from_corner, to_corner;
    int count;  // +1 running from the lesser key to the greater
  };
  std::vector<Side> sides;
  sides.reserve(corners.size());
  double turned_one_way = 0, turned_other_way = 0;
  for (std::size_t f = 0; f + 1 < face_starts.size(); ++f) {
    const std::uint32_t start = face_starts[f], n = face_starts[f + 1] - start;
    double area = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t ia = start + i, ib = start + (i + 1) % n;
      const Vector2 a = corners[ia], b = corners[ib];
      area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
      const std::uint64_t ka = key(a), kb = key(b);
      if (ka < kb) {
        sides.push_back({ka, kb, ia, ib, 1});
      } else {
        sides.push_back({kb, ka, ib, ia, -1});
      }
    }
    (area > 0 ? turned_one_way : turned_other_way) += std::fabs(area);
  }
  const bool one_way =
      !(std::min(turned_one_way, turned_other_way) > 1e-9 * std::max(turned_one_way, turned_other_way));
  if (one_way) {
    const auto less = [](const Side& a, const Side& b) { return a.from < b.from || (a.from == b.from && a.to < b.to); };
    std::sort(sides.begin(), sides.end(), less);
    for (std::size_t i = 0; i < sides.size();) {
      std::size_t j = i;
      int count = 0;
      for (; j < sides.size() && sides[j].from == sides[i].from && sides[j].to == sides[i].to; ++j)
        count += sides[j].count;
      const Vector2 from = corners[sides[i].from_corner], to = corners[sides[i].to_corner];
      for (int k = 0; k < std::abs(count); ++k)
        shape.border.push_back(count > 0 ? std::array<Vector2, 2>{from, to} : std::array<Vector2, 2>{to, from});
      i = j;
    }
  }
  if (shape.border.empty()) {
    for (std::size_t f = 0; f + 1 < face_starts.size(); ++f) {
      const std::uint32_t start = face_starts[f], end = face_starts[f + 1];
      for (std::uint32_t i = start + 1; i + 1 < end; ++i)
        shape.triangles.push_back({corners[start], corners[i], corners[i + 1]});
    }
  }
  return shape;
}

std::optional<std::vector<UvPackPlacement>> place_pack_shapes(std::span<const UvPackIsland> islands,
                                                              std::span<const IslandShape> shapes, float s, float m,
                                                              bool allow_rotation, std::span<const UvRect> obstacles) {
  const double cell = 1.0 / kCells;
  // Cells wholly inside the margin of the square's sides, and the gap
  // between islands: at least twice the margin in rows or in columns.
  const int low = static_cast<int>(std::ceil(m / cell - 1e-9));
  const int high = static_cast<int>(std::floor((1.0 - m) / cell + 1e-9));
  const double gap = 2.0 * m / cell;
  const int grow = static_cast<int>(std::ceil(gap - 1e-9));
  // Two cells dx and dy apart hold points (|dx| - 1, |dy| - 1) cells apart
  // at the least (each at least 0): a cell grows by as many columns on a
  // row dy away as keep that distance under the gap.
  std::vector<int> reaches(static_cast<std::size_t>(grow) + 1);
  for (int dy = 0; dy <= grow; ++dy) {
    const double rows_apart = std::max(dy - 1, 0);
    reaches[static_cast<std::size_t>(dy)] =
        std::min(grow, static_cast<int>(std::ceil(std::sqrt(std::max(gap * gap - rows_apart * rows_apart, 0.0)))));
  }
  if (high - low < 1) return std::nullopt;
  auto grid = std::make_unique<Grid>(low, high, grow);
  for (const UvRect& r : obstacles) grid->take_rect(r, cell);
  std::vector<UvPackPlacement> placements;
  placements.reserve(islands.size());
  for (std::size_t i = 0; i < islands.size(); ++i) {
    const Vector2 size = islands[i].scaled_size;
    std::array<std::optional<Mask>, 2> masks;
    masks[0] = draw(shapes[i], size, s, false, cell, grow, reaches);
    if (allow_rotation) masks[1] = draw(shapes[i], size, s, true, cell, grow, reaches);
    bool placed = false;
    std::array<int, 2> hints{-1, -1};
    // Per turn, the next offset worth testing on the present row.
    for (int y = low; y < high && !placed; ++y) {
      // Per turn, the next offset on this row worth testing; past the
      // square's side when the turn cannot fit on it at all.
      std::array<int, 2> next{};
      for (int turn = 0; turn < 2; ++turn) {
        const auto& mask = masks[static_cast<std::size_t>(turn)];
        bool may_fit = mask && y + mask->height <= high;
        for (std::size_t r = 0; may_fit && r < mask->longest_runs.size(); ++r)
          may_fit = grid->run_fits(y + mask->longest_runs[r].first, mask->longest_runs[r].second);
        next[static_cast<std::size_t>(turn)] = may_fit ? low : high;
      }
      for (int x = std::min(next[0], next[1]); x < high && !placed; x = std::min(next[0], next[1])) {
        for (int turn = 0; turn < 2 && !placed; ++turn) {
          const auto t = static_cast<std::size_t>(turn);
          if (x != next[t]) continue;
          const Mask& mask = *masks[t];
          if (x + mask.width > high) {
            next[t] = high;
            continue;
          }
          if (const int step = grid->blocked(mask, x, y, hints[t])) {
            next[t] = x + step;
            continue;
          }
          grid->take(mask, x, y);
          const float x0 = static_cast<float>(x * cell) - m, y0 = static_cast<float>(y * cell) - m;
          const Vector2 extent = turn ? Vector2{size.y, size.x} : size;
          placements.push_back({i, {x0, y0, x0 + extent.x * s + 2 * m, y0 + extent.y * s + 2 * m}, turn == 1});
          placed = true;
        }
      }
    }
    if (!placed) return std::nullopt;
  }
  return placements;
}

}  // namespace rulka::uv_detail
