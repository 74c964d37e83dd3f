#pragma once
// Candidates by box: items (faces, triangles) binned by their boxes in a
// uniform grid of about as many cells as items, so a query box meets only
// the items of the cells it covers. An item spanning very many cells goes
// into a list every query gets. Candidates come ascending, so a test that
// walks them sees the items in their original order.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::csg_detail {

struct Box {
  Vector3 low{}, high{};
};

// The box around the points, grown by `margin` on every side.
Box box_around(std::span<const Vector3> points, float margin);

bool boxes_meet(const Box& a, const Box& b);

struct BoxGrid {
  Vector3 origin{};
  float cell = 1;
  std::uint32_t nx = 0, ny = 0, nz = 0;
  std::vector<std::uint32_t> starts;   // per cell, into `entries`; one more at the end
  std::vector<std::uint32_t> entries;  // item positions
  std::vector<std::uint32_t> everywhere;
  std::vector<Box> boxes;
  mutable std::vector<std::uint32_t> stamp;
  mutable std::uint32_t query = 0;
};

// Items with a non-finite box are left out.
BoxGrid build_box_grid(std::vector<Box> boxes);

// The items whose box meets `query`, ascending.
void box_candidates(const BoxGrid& grid, const Box& query, std::vector<std::uint32_t>& out);

}  // namespace rulka::csg_detail
