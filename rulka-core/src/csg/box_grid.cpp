/*
 * Finds which stored boxes meet a query box without testing each of them. build_box_grid picks a
 * cell size from the boxes and lays out one run of box numbers per cell, with boxes that cover too
 * many cells kept in a separate list. box_candidates visits the cells under the query, drops
 * repeats by a stamp per box and tests the rest exactly. Both map coordinates through cells_of, so
 * a binned box that meets the query shares a cell with it. Queries write to the grid's stamps, so
 * calls on one grid must not overlap in time.
 */
#include "csg/box_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rulka::csg_detail {

namespace {

bool finite_box(const Box& b) {
  return std::isfinite(b.low.x) && std::isfinite(b.low.y) && std::isfinite(b.low.z) && std::isfinite(b.high.x) &&
         std::isfinite(b.high.y) && std::isfinite(b.high.z);
}

// Cells an item may cover before it counts as spanning everything.
constexpr std::uint64_t kMostCellsPerItem = 64;

// Both ends are inclusive, so a box within one cell counts 1. An upper index must not be below its
// lower one: the subtraction is unsigned.
struct CellRange {
  std::uint32_t x0, y0, z0, x1, y1, z1;
  std::uint64_t count() const {
    return std::uint64_t{x1 - x0 + 1} * std::uint64_t{y1 - y0 + 1} * std::uint64_t{z1 - z0 + 1};
  }
};

CellRange cells_of(const BoxGrid& grid, const Box& b) {
  const auto clamp_cell = [&](float v, float origin, std::uint32_t n) {
    const double c = std::floor((double{v} - origin) / grid.cell);
    return static_cast<std::uint32_t>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
  };
  return {clamp_cell(b.low.x, grid.origin.x, grid.nx),  clamp_cell(b.low.y, grid.origin.y, grid.ny),
          clamp_cell(b.low.z, grid.origin.z, grid.nz),  clamp_cell(b.high.x, grid.origin.x, grid.nx),
          clamp_cell(b.high.y, grid.origin.y, grid.ny), clamp_cell(b.high.z, grid.origin.z, grid.nz)};
}

}  // namespace

namespace {

// Plain comparisons, which inline (fmin and fmax are library calls here); a
// NaN coordinate is kept only when it comes first, and meshes with one are
// refused elsewhere.
float lower(float a, float b) { return b < a ? b : a; }
float higher(float a, float b) { return b > a ? b : a; }

}  // namespace

Box box_around(std::span<const Vector3> points, float margin) {
  Box b;
  // Without points the margin is not applied either.
  if (points.empty()) return b;
  b.low = b.high = points[0];
  for (const Vector3& p : points) {
    b.low = {lower(b.low.x, p.x), lower(b.low.y, p.y), lower(b.low.z, p.z)};
    b.high = {higher(b.high.x, p.x), higher(b.high.y, p.y), higher(b.high.z, p.z)};
  }
  b.low = b.low - Vector3{margin, margin, margin};
  b.high = b.high + Vector3{margin, margin, margin};
  return b;
}

// Touching boxes meet. A NaN coordinate fails its comparison, so a box with one meets nothing.
bool boxes_meet(const Box& a, const Box& b) {
  return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y &&
         a.low.z <= b.high.z && b.low.z <= a.high.z;
}

BoxGrid build_box_grid(std::vector<Box> boxes) {
  BoxGrid grid;
  grid.boxes = std::move(boxes);
  grid.stamp.assign(grid.boxes.size(), 0);
  Box all;
  bool first = true;
  double extent_sum = 0;
  std::size_t finite = 0;
  for (const Box& b : grid.boxes) {
    if (!finite_box(b)) continue;
    ++finite;
    extent_sum += std::max({double{b.high.x} - b.low.x, double{b.high.y} - b.low.y, double{b.high.z} - b.low.z});
    // The union starts from a real box; the default one would stretch it to its own position.
    if (first) {
      all = b;
      first = false;
    }
    all.low = {lower(all.low.x, b.low.x), lower(all.low.y, b.low.y), lower(all.low.z, b.low.z)};
    all.high = {higher(all.high.x, b.high.x), higher(all.high.y, b.high.y), higher(all.high.z, b.high.z)};
  }
  grid.origin = all.low;
  const double dx = double{all.high.x} - all.low.x, dy = double{all.high.y} - all.low.y,
               dz = double{all.high.z} - all.low.z;
  // Cells about as large as the items, but no more cells than a few per item.
  double cell = finite > 0 ? extent_sum / static_cast<double>(finite) : 1.0;
  // The floors keep a flat extent from making the product zero. Eight unit boxes spread over 10 x
  // 10 x 10 give cbrt(1000 / 33), about 3.1, which outweighs their mean size of 1 and leaves 4
  // cells a side.
  const double volume_cell =
      std::cbrt(std::max(dx, 1e-30) * std::max(dy, 1e-30) * std::max(dz, 1e-30) / static_cast<double>(4 * finite + 1));
  cell = std::max({cell, volume_cell, std::max({dx, dy, dz}) / 1024.0, 1e-30});
  grid.cell = static_cast<float>(cell);
  if (!(grid.cell > 0) || !std::isfinite(grid.cell)) grid.cell = 1;
  const auto count = [&](double d) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(d / grid.cell) + 1, 1.0, 1024.0));
  };
  grid.nx = count(dx);
  grid.ny = count(dy);
  grid.nz = count(dz);
  const std::size_t cells = std::size_t{grid.nx} * grid.ny * grid.nz;
  grid.starts.assign(cells + 1, 0);
  const auto cell_index = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (std::size_t{z} * grid.ny + y) * grid.nx + x;
  };
  // Two passes: count per cell, then fill.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Counts were stored one place up, so the running sum turns them into start offsets: counts
      // 2, 0, 3 become 0, 2, 2, 5.
      for (std::size_t c = 0; c < cells; ++c) grid.starts[c + 1] += grid.starts[c];
      grid.entries.resize(grid.starts[cells]);
    }
    std::vector<std::uint32_t> fill;
    // Write cursors are a copy, so filling the runs leaves the offsets intact.
    if (pass == 1) fill.assign(grid.starts.begin(), grid.starts.end() - 1);
    for (std::uint32_t i = 0; i < grid.boxes.size(); ++i) {
      const Box& b = grid.boxes[i];
      if (!finite_box(b)) continue;
      const CellRange r = cells_of(grid, b);
      // A box over 4 x 4 x 4 cells is still binned; one over 5 x 4 x 4 is not. Both passes must
      // decide alike, or the fill would not match the counts.
      if (r.count() > kMostCellsPerItem) {
        if (pass == 0) grid.everywhere.push_back(i);
        continue;
      }
      for (std::uint32_t z = r.z0; z <= r.z1; ++z) {
        for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
          for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
            const std::size_t c = cell_index(x, y, z);
            if (pass == 0) {
              ++grid.starts[c + 1];
            } else {
              grid.entries[fill[c]++] = i;
            }
          }
        }
      }
    }
  }
  return grid;
}

void box_candidates(const BoxGrid& grid, const Box& query, std::vector<std::uint32_t>& out) {
  out.clear();
  if (grid.boxes.empty() || grid.starts.empty()) return;
  // Stamps start at 0, so 0 must never be a live query number. When the counter wraps, old stamps
  // are cleared before numbering restarts at 1.
  if (++grid.query == 0) {
    std::fill(grid.stamp.begin(), grid.stamp.end(), 0);
    grid.query = 1;
  }
  const auto take = [&](std::uint32_t i) {
    if (grid.stamp[i] == grid.query) return;
    grid.stamp[i] = grid.query;
    // Sharing a cell does not prove that the boxes meet, so the exact test decides.
    if (boxes_meet(grid.boxes[i], query)) out.push_back(i);
  };
  for (const std::uint32_t i : grid.everywhere) take(i);
  if (finite_box(query)) {
    const CellRange r = cells_of(grid, query);
    for (std::uint32_t z = r.z0; z <= r.z1; ++z) {
      for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
        for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
          const std::size_t c = (std::size_t{z} * grid.ny + y) * grid.nx + x;
          for (std::uint32_t e = grid.starts[c]; e < grid.starts[c + 1]; ++e) take(grid.entries[e]);
        }
      }
    }
  } else {
    // A non-finite query has no cell range, so each box is tested directly.
    for (std::uint32_t i = 0; i < grid.boxes.size(); ++i) take(i);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace rulka::csg_detail
