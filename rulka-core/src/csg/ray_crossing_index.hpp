#pragma once
// Candidates for rays cast in one fixed direction: triangles projected onto
// the plane across that direction and binned in a grid, so a ray (a point in
// that plane) only meets the triangles of its cell. Bins list triangles in
// their original order, so a test walking the candidates sees the hits in
// the same order as a walk over all triangles.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"

namespace rulka::csg_detail {

struct RayCrossingIndex {
  Vector3 direction{};
  double axis_u[3]{}, axis_v[3]{};
  double min_u = 0, min_v = 0, max_u = 0, max_v = 0, cell = 1;
  std::uint32_t columns = 0, rows = 0;
  double reach = 0;  // queries with a coordinate beyond this are not covered
  bool usable = false;
  std::vector<std::uint32_t> starts;   // per cell, into `entries`; one more at the end
  std::vector<std::uint32_t> entries;  // triangle positions
};

// `reach`: the largest |coordinate| of any point that will be queried.
RayCrossingIndex build_ray_crossing_index(std::span<const Triangle> triangles, Vector3 direction, double reach);

// The positions of the triangles a ray from `point` may cross, ascending;
// every position when the index does not cover the point.
void ray_candidates(const RayCrossingIndex& index, std::size_t triangle_count, Vector3 point,
                    std::vector<std::uint32_t>& out);

}  // namespace rulka::csg_detail
