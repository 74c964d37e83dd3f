/*
 * Narrows down which triangles a ray of one fixed direction can cross. Building projects the
 * triangles along that direction onto a plane and lists them in a uniform grid; there a ray is a
 * single point, so a query reads one cell. The cells' lists lie back to back in one array, with a
 * second array marking where each begins. When the grid cannot be used, or the start point lies
 * beyond the reach it was built for, a query returns all triangles. The result is a list of
 * candidates, still to be put through the crossing test.
 */
#include "csg/ray_crossing_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rulka::csg_detail {

namespace {

constexpr double kEpsilon = std::numeric_limits<float>::epsilon();

double length(Vector3 v) {
  const double x = v.x, y = v.y, z = v.z;
  return std::sqrt(x * x + y * y + z * z);
}

// The same rounding when filling and when querying, so a point inside a
// triangle's box always falls in one of the box's cells.
std::uint32_t cell_index(double value, double low, double cell, std::uint32_t count) {
  // The clamp puts a value on the far edge into the last cell: with low 0, cell 2 and count 5, the
  // value 10 gives 5, then 4. It also keeps the cast in range.
  return static_cast<std::uint32_t>(std::clamp(std::floor((value - low) / cell), 0.0, count - 1.0));
}

struct Box2 {
  double low_u, high_u, low_v, high_v;
};

}  // namespace

RayCrossingIndex build_ray_crossing_index(std::span<const Triangle> triangles, Vector3 direction, double reach) {
  RayCrossingIndex index;
  index.direction = direction;
  index.reach = reach;
  const double d[3] = {direction.x, direction.y, direction.z};
  // Two unit axes across the direction.
  const double helper[3] = {std::fabs(d[2]) < 0.9 ? 0.0 : 1.0, 0.0, std::fabs(d[2]) < 0.9 ? 1.0 : 0.0};
  // The helper is z unless the direction runs close to z, where the product would nearly vanish;
  // then it is x. Direction (0,0,1) gives u = (0,1,0) and v = (-1,0,0).
  double u[3] = {d[1] * helper[2] - d[2] * helper[1], d[2] * helper[0] - d[0] * helper[2],
                 d[0] * helper[1] - d[1] * helper[0]};
  const double u_length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= u_length;
  // Not normalised, so it has unit length only if the direction has.
  const double v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
  std::copy(u, u + 3, index.axis_u);
  std::copy(v, v + 3, index.axis_v);
  const auto project = [&](Vector3 p, double& pu, double& pv) {
    pu = u[0] * p.x + u[1] * p.y + u[2] * p.z;
    pv = v[0] * p.x + v[1] * p.y + v[2] * p.z;
  };

  // Boxes of the triangles a ray can cross, widened by more than the slack
  // of the crossing test (its barycentric tolerance, and the rounding of a
  // float test for a start point up to `reach` away).
  std::vector<std::pair<std::uint32_t, Box2>> boxes;
  // The diagonal of the cube of half side `reach`, the farthest apart two points in it can be:
  // 3.46 for a reach of 1.
  const double start_size = 2 * std::sqrt(3.0) * reach;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const Triangle& t = triangles[i];
    const Vector3 e1 = t.b - t.a;
    const Vector3 e2 = t.c - t.a;
    // Close to zero for a triangle seen edge-on or a tiny one.
    const float det = dot(e1, cross(direction, e2));
    if (std::fabs(det) <= 1e-6f) continue;  // the crossing test skips it too
    if (std::isnan(det)) continue;          // and it never crosses
    const double longest = std::max(length(e1), length(e2));
    // Dividing by the determinant widens the box of a nearly edge-on triangle, where the crossing
    // test magnifies rounding most.
    const double margin = 8e-6 * longest + 64 * kEpsilon * (start_size + longest) * longest * longest / std::fabs(det) +
                          16 * kEpsilon * reach + 1e-30;
    Box2 box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (const Vector3 p : {t.a, t.b, t.c}) {
      double pu = 0, pv = 0;
      project(p, pu, pv);
      box = {std::min(box.low_u, pu), std::max(box.high_u, pu), std::min(box.low_v, pv), std::max(box.high_v, pv)};
    }
    box = {box.low_u - margin, box.high_u + margin, box.low_v - margin, box.high_v + margin};
    if (!std::isfinite(box.low_u) || !std::isfinite(box.high_u) || !std::isfinite(box.low_v) ||
        !std::isfinite(box.high_v)) {
      return index;  // not usable: every query walks every triangle
    }
    boxes.push_back({static_cast<std::uint32_t>(i), box});
  }
  if (!std::isfinite(reach)) return index;
  index.usable = true;
  if (boxes.empty()) {
    // One cell with an empty range: no triangle here can be crossed.
    index.starts = {0, 0};
    index.columns = index.rows = 1;
    return index;
  }
  Box2 all = boxes.front().second;
  for (const auto& [i, box] : boxes) {
    all = {std::min(all.low_u, box.low_u), std::max(all.high_u, box.high_u), std::min(all.low_v, box.low_v),
           std::max(all.high_v, box.high_v)};
  }
  const double width = std::max(all.high_u - all.low_u, 1e-30);
  const double height = std::max(all.high_v - all.low_v, 1e-30);
  const double cells = static_cast<double>(boxes.size());
  // Aims at about one cell per triangle, with a floor that holds each side to 4096 cells. A 100 by
  // 4 area with 100 triangles gets cells of size 2, so 50 columns and 2 rows.
  index.cell = std::max(std::sqrt(width * height / cells), std::max(width, height) / 4096);
  index.columns = static_cast<std::uint32_t>(std::clamp(std::ceil(width / index.cell), 1.0, 4096.0));
  index.rows = static_cast<std::uint32_t>(std::clamp(std::ceil(height / index.cell), 1.0, 4096.0));
  index.min_u = all.low_u;
  index.min_v = all.low_v;
  index.max_u = all.high_u;
  index.max_v = all.high_v;
  const auto cell_of = [&](double value, double low, std::uint32_t count) {
    return cell_index(value, low, index.cell, count);
  };
  // Counting pass, then filling in triangle order.
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(index.columns) * index.rows + 1, 0);
  // Visits the cells a box overlaps, both ends included, so a triangle may be listed in several
  // cells and a query needs to read only one.
  const auto for_cells = [&](const Box2& box, auto&& visit) {
    const std::uint32_t c0 = cell_of(box.low_u, index.min_u, index.columns);
    const std::uint32_t c1 = cell_of(box.high_u, index.min_u, index.columns);
    const std::uint32_t r0 = cell_of(box.low_v, index.min_v, index.rows);
    const std::uint32_t r1 = cell_of(box.high_v, index.min_v, index.rows);
    for (std::uint32_t r = r0; r <= r1; ++r) {
      for (std::uint32_t c = c0; c <= c1; ++c) visit(static_cast<std::size_t>(r) * index.columns + c);
    }
  };
  // Counts go one slot late so that the running sum turns them into start offsets: cells with 2, 0
  // and 3 entries give 0, 2, 0, 3, then 0, 2, 2, 5.
  for (const auto& [i, box] : boxes) for_cells(box, [&](std::size_t cell) { ++counts[cell + 1]; });
  for (std::size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
  // Copied before filling, because the fill advances `counts` as its write positions.
  index.starts = counts;
  index.entries.resize(counts.back());
  // Boxes are in triangle order, so each cell lists its triangles ascending, as the full walk in a
  // query does.
  for (const auto& [i, box] : boxes) for_cells(box, [&](std::size_t cell) { index.entries[counts[cell]++] = i; });
  return index;
}

void ray_candidates(const RayCrossingIndex& index, std::size_t triangle_count, Vector3 point,
                    std::vector<std::uint32_t>& out) {
  out.clear();
  // The boxes' margins allow only for start points within `reach`. A NaN coordinate fails these
  // comparisons too and gets the full list.
  const bool covered = index.usable && std::fabs(point.x) <= index.reach && std::fabs(point.y) <= index.reach &&
                       std::fabs(point.z) <= index.reach;
  if (!covered) {
    for (std::size_t i = 0; i < triangle_count; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  const double pu = index.axis_u[0] * point.x + index.axis_u[1] * point.y + index.axis_u[2] * point.z;
  const double pv = index.axis_v[0] * point.x + index.axis_v[1] * point.y + index.axis_v[2] * point.z;
  // Outside the bounds of all the widened boxes there is nothing to cross, and the clamp in
  // `cell_index` would otherwise pick an unrelated border cell.
  if (!(pu >= index.min_u && pu <= index.max_u && pv >= index.min_v && pv <= index.max_v)) return;
  // Row from v, column from u, row by row, the same numbering as the fill.
  const std::size_t cell =
      static_cast<std::size_t>(cell_index(pv, index.min_v, index.cell, index.rows)) * index.columns +
      cell_index(pu, index.min_u, index.cell, index.columns);
  out.assign(index.entries.begin() + index.starts[cell], index.entries.begin() + index.starts[cell + 1]);
}

}  // namespace rulka::csg_detail
