#pragma once
// Points bucketed in a hashed grid of cubes, for the question that welding,
// symmetry partners and T-junction search all ask: which stored points can
// lie within a small distance of this one. The grid only hands out
// candidates; each caller keeps its own distance test and tie rules, so the
// results are those of a scan over every point.
//
// Notation: w is the cell width and r the reach of a query (r <= w / 2).
// A point p lies in the cell (floor(p.x / w), floor(p.y / w), floor(p.z / w)),
// each index saturated far beyond any mesh (a saturated cell only gathers
// more candidates). A query around p reads, per axis, the cells from that of
// p - r to that of p + r: its own cell, and the neighbour on a side where p
// lies within r of the border. With w several times r most queries read one
// cell, where a grid of 2r cells reads eight.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/cell_table.hpp"
#include "rulka/base/vector.hpp"

namespace rulka::detail {

class NearPointGrid {
 public:
  // Cells several times the reach: most queries then read one cell, and on
  // meshes whose points lie far apart next to the reach (the usual case of a
  // merge tolerance) a cell still holds about one point.
  static constexpr double kCellsPerReach = 8.0;

  // The cell width for queries of `reach` over points whose coordinates are
  // at most `largest_coordinate` in size: kCellsPerReach times the reach, and
  // never so small that cell indices of those points saturate (a tiny reach
  // on large coordinates only holds equal points apart).
  static double cell_width_for(double reach, double largest_coordinate) {
    const double floor_width = std::max(std::fabs(largest_coordinate) * 0x1p-40, 0x1p-120);
    return std::max(reach * kCellsPerReach, floor_width);
  }

  // Cells of `cell_width` for queries of up to `reach` (0 <= reach <= cell_width / 2),
  // room for about `expected_cells` cells before the table grows.
  NearPointGrid(double cell_width, double reach, std::size_t expected_cells)
      : inverse_width_(1.0 / cell_width), reach_(reach), slots_(expected_cells * 2) {
    entries_.reserve(expected_cells);
  }

  // Appends `item` to the list of p's cell, unless the list already ends
  // with it (an item added along a path visits a cell once). A point that is
  // not finite is never stored: it is within no distance of anything.
  void add(Vector3 p, std::uint32_t item) {
    if (!is_finite(p)) return;
    if ((cells_ + 1) * 2 > slots_.capacity()) slots_.grow();
    const GridCell cell{index_of(p.x), index_of(p.y), index_of(p.z)};
    Slot& slot = slots_[slots_.slot_of(cell)];
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    if (slot.head == kNone) {
      slot = Slot{cell, entry, entry};
      ++cells_;
    } else if (entries_[slot.tail].item == item) {
      return;
    } else {
      entries_[slot.tail].next = entry;
      slot.tail = entry;
    }
    entries_.push_back({item, kNone});
  }

  // Calls visit(item) for the items of every cell that a point within the
  // reach of p can lie in: each such cell once, its items in the order added,
  // until visit returns true, which leaves that cell. Nothing for a p that is
  // not finite.
  template <class Visit>
  void visit_near(Vector3 p, Visit&& visit) const {
    if (!is_finite(p) || cells_ == 0) return;
    const std::int64_t x0 = index_of(p.x - reach_), x1 = index_of(p.x + reach_);
    const std::int64_t y0 = index_of(p.y - reach_), y1 = index_of(p.y + reach_);
    const std::int64_t z0 = index_of(p.z - reach_), z1 = index_of(p.z + reach_);
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t z = z0; z <= z1; ++z) {
          const Slot& slot = slots_[slots_.slot_of(GridCell{x, y, z})];
          for (std::uint32_t e = slot.head; e != kNone; e = entries_[e].next) {
            if (visit(entries_[e].item)) break;
          }
        }
      }
    }
  }

  // Starts loading the slot of p's own cell, for loops that know their
  // points a few steps ahead (on a large mesh every look-up misses the cache).
  void prefetch(Vector3 p) const {
    if (!is_finite(p)) return;
    slots_.prefetch(GridCell{index_of(p.x), index_of(p.y), index_of(p.z)});
  }

  // Starts loading the home slot of every cell visit_near(p) reads: near a
  // cell border a query reads a neighbour too, which misses as often.
  void prefetch_near(Vector3 p) const {
    if (!is_finite(p)) return;
    const std::int64_t x0 = index_of(p.x - reach_), x1 = index_of(p.x + reach_);
    const std::int64_t y0 = index_of(p.y - reach_), y1 = index_of(p.y + reach_);
    const std::int64_t z0 = index_of(p.z - reach_), z1 = index_of(p.z + reach_);
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t z = z0; z <= z1; ++z) slots_.prefetch(GridCell{x, y, z});
      }
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Saturation bound of a cell index: far beyond any coordinate a mesh
  // holds at a useful width, and with room for the neighbour step.
  static constexpr double kIndexLimit = 0x1p62;

  struct Slot {
    GridCell cell;
    std::uint32_t head = kNone;  // kNone: empty
    std::uint32_t tail = kNone;
    bool empty() const { return head == kNone; }
  };
  struct Entry {
    std::uint32_t item;
    std::uint32_t next;
  };

  std::int64_t index_of(double coordinate) const {
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate * inverse_width_), -kIndexLimit, kIndexLimit));
  }

  double inverse_width_;
  double reach_;
  CellTable<Slot> slots_;
  std::size_t cells_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace rulka::detail
