/*
 * Tells whether any two faces of a mesh cut through or overlap each other. Once the mesh passes
 * validation, its faces are split into triangles, which a uniform grid sorts by the cells their
 * boxes reach. Each triangle is then compared with later ones from its own cells, first by box and
 * then by the exact pair test, until the first hit. That test looks for an edge piercing the other
 * triangle, and for triangles in one plane it compares their flat projections. Grid and search
 * refer to triangles by list position, so the list must stay unchanged once the grid is built.
 */
#include "rulka/core/bevel/self_intersection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/work_steps.hpp"
#include "rulka/base/id_hash.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"

namespace rulka {
namespace {

// One absolute number serves as a distance, an area bound and a fraction along a segment or
// triangle, so changing it shifts all these tests together.
constexpr float kEps = 1e-4f;

// A kept fan triangle: its face's index, its corners' vertex indices and
// positions, and its box grown by the pair test's margin.
struct CornerTriangle {
  std::size_t face = 0;
  std::array<std::uint32_t, 3> vertex{};
  std::array<Vector3, 3> p{};
  // These are the exact extremes of the three corners; the margin is added where they are read, in
  // boxes_touch and for_cells.
  Vector3 lo{};
  Vector3 hi{};
};

float axis(Vector3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// Fans each face from its first corner, so a face of n corners gives at most n - 2 triangles. An
// id the vertex list lacks makes index.at throw, so the mesh is validated beforehand.
std::vector<CornerTriangle> fan_triangles(const Mesh& mesh) {
  IdMap<std::uint32_t> index;
  index.reserve(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) index[mesh.vertices[i].id] = static_cast<std::uint32_t>(i);
  std::vector<CornerTriangle> triangles;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto& ids = mesh.faces[f].vertex_ids;
    for (std::size_t i = 1; i + 1 < ids.size(); ++i) {
      CornerTriangle t;
      t.face = f;
      t.vertex = {index.at(ids[0]), index.at(ids[i]), index.at(ids[i + 1])};
      for (int k = 0; k < 3; ++k) t.p[k] = mesh.vertices[t.vertex[k]].position;
      const Vector3 c = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
      // The length of c is twice the area, so triangles of area 5e-5 or less are dropped: legs of
      // 0.005 and 0.01 at a right angle give 5e-5 and go, 0.1 and 0.01 give 1e-3 and stay. The
      // negated form drops NaN as well.
      if (!(dot(c, c) > kEps * kEps)) continue;
      t.lo = t.hi = t.p[0];
      for (int k = 1; k < 3; ++k) {
        t.lo = {std::min(t.lo.x, t.p[k].x), std::min(t.lo.y, t.p[k].y), std::min(t.lo.z, t.p[k].z)};
        t.hi = {std::max(t.hi.x, t.p[k].x), std::max(t.hi.y, t.p[k].y), std::max(t.hi.z, t.p[k].z)};
      }
      triangles.push_back(t);
    }
  }
  return triangles;
}

bool boxes_touch(const CornerTriangle& a, const CornerTriangle& b) {
  for (int k = 0; k < 3; ++k) {
    if (!(axis(a.hi, k) >= axis(b.lo, k) - kEps && axis(b.hi, k) >= axis(a.lo, k) - kEps)) return false;
  }
  return true;
}

using Point2 = std::array<float, 2>;

// Twice the signed area of p, q, r: positive when r lies to the left of the line from p to q.
float cross2(Point2 p, Point2 q, Point2 r) { return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]); }

bool outlines_cross(const std::array<Point2, 3>& a, const std::array<Point2, 3>& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Point2 a0 = a[i], a1 = a[(i + 1) % 3], b0 = b[j], b1 = b[(j + 1) % 3];
      // Each edge must have the other's ends on opposite sides. For (0,0)-(2,0) and (1,-1)-(1,1)
      // both products are -4, a crossing. Edges that only touch or run along each other give about
      // zero and do not count.
      if (cross2(a0, a1, b0) * cross2(a0, a1, b1) < -kEps && cross2(b0, b1, a0) * cross2(b0, b1, a1) < -kEps) {
        return true;
      }
    }
  }
  return false;
}

// Inside or on the boundary, as the area sums say.
bool point_in_triangle(Point2 p, const std::array<Point2, 3>& t) {
  const float whole = std::fabs(cross2(t[0], t[1], t[2]));
  // From an inside point the three partial areas add up to the whole; from outside they exceed it.
  // For the corners (0,0), (1,0), (0,1) the whole is 1, while the point (1,1) gives 1 + 1 + 1 = 3.
  const float parts =
      std::fabs(cross2(p, t[0], t[1])) + std::fabs(cross2(p, t[1], t[2])) + std::fabs(cross2(p, t[2], t[0]));
  return std::fabs(whole - parts) < kEps;
}

// Strictly inside, clear of the edges by a share of the area: a shared
// corner or a point on a shared edge does not count.
bool point_strictly_inside(Point2 p, const std::array<Point2, 3>& t) {
  const float whole = cross2(t[0], t[1], t[2]);
  const float margin = 1e-3f * std::fabs(whole);
  for (int i = 0; i < 3; ++i) {
    // Multiplying by the sign of the whole area makes the test work for either winding, which the
    // projection may reverse.
    if (!(cross2(t[i], t[(i + 1) % 3], p) * (whole < 0 ? -1.0f : 1.0f) > margin)) return false;
  }
  return true;
}

Point2 centre(const std::array<Point2, 3>& t) {
  return {(t[0][0] + t[1][0] + t[2][0]) / 3.0f, (t[0][1] + t[1][1] + t[2][1]) / 3.0f};
}

// Compares vertex indices, not positions, so two separate vertices at the same place do not make
// triangles neighbours.
bool shares_vertex(const CornerTriangle& a, const CornerTriangle& b) {
  for (auto x : a.vertex) {
    for (auto y : b.vertex) {
      if (x == y) return true;
    }
  }
  return false;
}

bool is_shared(std::uint32_t v, const CornerTriangle& other) {
  return v == other.vertex[0] || v == other.vertex[1] || v == other.vertex[2];
}

// The pair test; `a` comes before `b` in the triangle list.
bool pair_intersects(const CornerTriangle& a, const CornerTriangle& b, bool shared) {
  // Triangles in different planes that cut through each other have an edge of one passing through
  // the other, so the edges of both are tried.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (segment_crosses_triangle(a.p[i], a.p[j], b.p[0], b.p[1], b.p[2])) return true;
    if (segment_crosses_triangle(b.p[i], b.p[j], a.p[0], a.p[1], a.p[2])) return true;
  }
  const auto na = polygon_unit_normal(a.p);
  const auto nb = polygon_unit_normal(b.p);
  if (!na || !nb) return false;
  // From here on only overlap within one plane is looked for: normals within about 2.6 degrees,
  // facing either way, and b's first corner within kEps of a's plane.
  if (!(std::fabs(dot(*na, *nb)) > 0.999f)) return false;
  if (std::fabs(dot(*na, b.p[0] - a.p[0])) > kEps) return false;
  const float ax = std::fabs(na->x), ay = std::fabs(na->y), az = std::fabs(na->z);
  // Dropping the axis on which the normal is largest keeps the projection from collapsing to a
  // line. A normal of (0, 1, 0) drops y and leaves x and z.
  int u = 0, v = 1;  // drop z
  if (ay <= ax && az <= ax) {
    u = 1, v = 2;
  } else if (!(ay < az)) {
    u = 0, v = 2;
  }
  std::array<Point2, 3> pa, pb;
  for (int k = 0; k < 3; ++k) {
    pa[k] = {axis(a.p[k], u), axis(a.p[k], v)};
    pb[k] = {axis(b.p[k], u), axis(b.p[k], v)};
  }
  if (outlines_cross(pa, pb)) return true;
  // With no outlines crossing, the triangles are either apart or one holds the other, so one
  // corner of each is enough. A corner on the boundary counts too.
  if (!shared) return point_in_triangle(pa[0], pb) || point_in_triangle(pb[0], pa);
  // Neighbours in one plane overlap only when folded onto each other.
  if (point_strictly_inside(centre(pa), pb) || point_strictly_inside(centre(pb), pa)) return true;
  for (int k = 0; k < 3; ++k) {
    if (!is_shared(a.vertex[k], b) && point_strictly_inside(pa[k], pb)) return true;
    if (!is_shared(b.vertex[k], a) && point_strictly_inside(pb[k], pa)) return true;
  }
  return false;
}

// Triangles by cell of a uniform grid over their boxes, in compressed rows.
struct TriangleGrid {
  Vector3 origin{};
  float cell = 1.0f;
  std::array<std::size_t, 3> dims{1, 1, 1};
  // Cell c owns items[starts[c]] up to but not including items[starts[c + 1]]. With starts 0, 2,
  // 2, 3 the first cell holds two entries, the second none and the third one.
  std::vector<std::uint32_t> starts;  // dims product + 1
  std::vector<std::uint32_t> items;

  // Clamps to the grid, so a value before the origin, or NaN, goes to cell 0 and one past the end
  // to the last cell. With origin 0, cell 0.5 and four cells, 1.2 gives 2 and 5.0 gives 3.
  std::size_t coordinate(float value, int a) const {
    const float offset = (value - axis(origin, a)) / cell;
    if (!(offset > 0.0f)) return 0;
    return std::min(static_cast<std::size_t>(offset), dims[static_cast<std::size_t>(a)] - 1);
  }
  template <class Visit>
  void for_cells(const CornerTriangle& t, Visit&& visit) const {
    // Widening by the margin boxes_touch allows ensures that two boxes it accepts share at least
    // one cell; a narrower range could lose a pair across a cell border.
    const std::size_t x0 = coordinate(t.lo.x - kEps, 0), x1 = coordinate(t.hi.x + kEps, 0);
    const std::size_t y0 = coordinate(t.lo.y - kEps, 1), y1 = coordinate(t.hi.y + kEps, 1);
    const std::size_t z0 = coordinate(t.lo.z - kEps, 2), z1 = coordinate(t.hi.z + kEps, 2);
    for (std::size_t z = z0; z <= z1; ++z) {
      for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x) visit((z * dims[1] + y) * dims[0] + x);
      }
    }
  }
};

// Needs at least one triangle, since it reads the first. It chooses a cell size, counts the
// entries per cell, and then fills them in a second pass.
TriangleGrid build_grid(const std::vector<CornerTriangle>& triangles) {
  TriangleGrid grid;
  Vector3 lo = triangles.front().lo, hi = triangles.front().hi;
  double mean_extent = 0;
  for (const CornerTriangle& t : triangles) {
    lo = {std::min(lo.x, t.lo.x), std::min(lo.y, t.lo.y), std::min(lo.z, t.lo.z)};
    hi = {std::max(hi.x, t.hi.x), std::max(hi.y, t.hi.y), std::max(hi.z, t.hi.z)};
    mean_extent += std::max({t.hi.x - t.lo.x, t.hi.y - t.lo.y, t.hi.z - t.lo.z});
  }
  mean_extent /= static_cast<double>(triangles.size());
  const Vector3 size = hi - lo;
  const float largest = std::max({size.x, size.y, size.z, kEps});
  // Cells about as large as a typical triangle, and no more cells than a few
  // per triangle.
  float cell = std::max(static_cast<float>(mean_extent), largest / 1024.0f);
  const double budget = 4.0 * static_cast<double>(triangles.size()) + 64.0;
  // Coarsens until the cells fit the budget. Two triangles allow 72 cells: a cube of side 10 with
  // cell 2 needs 216, with 2.5 it needs 125, and with 3.125 it needs 64, which fits.
  for (;;) {
    double count = 1;
    for (float extent : {size.x, size.y, size.z}) count *= std::floor(extent / cell) + 1.0;
    if (count <= budget) break;
    cell *= 1.25f;
  }
  grid.origin = lo;
  grid.cell = cell;
  grid.dims = {static_cast<std::size_t>(size.x / cell) + 1, static_cast<std::size_t>(size.y / cell) + 1,
               static_cast<std::size_t>(size.z / cell) + 1};
  const std::size_t cells = grid.dims[0] * grid.dims[1] * grid.dims[2];
  grid.starts.assign(cells + 1, 0);
  // Counting into slot c + 1 lets the running sum below turn the counts into starting offsets in
  // place.
  for (const CornerTriangle& t : triangles) grid.for_cells(t, [&](std::size_t c) { ++grid.starts[c + 1]; });
  for (std::size_t c = 0; c < cells; ++c) grid.starts[c + 1] += grid.starts[c];
  grid.items.resize(grid.starts[cells]);
  // A separate copy serves as the write positions, so starts still marks the row bounds after the
  // fill.
  std::vector<std::uint32_t> fill(grid.starts.begin(), grid.starts.end() - 1);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    grid.for_cells(triangles[i], [&](std::size_t c) { grid.items[fill[c]++] = static_cast<std::uint32_t>(i); });
  }
  return grid;
}

}  // namespace

// Solves for the hit point's weights u and v in the triangle and its place t along the segment. A
// segment from (0.25, 0.25, -1) to (0.25, 0.25, 1) through the triangle (0,0,0), (1,0,0), (0,1,0)
// gives u = v = 0.25 and t = 0.5, a crossing.
bool segment_crosses_triangle(Vector3 p, Vector3 q, Vector3 t0, Vector3 t1, Vector3 t2) {
  const Vector3 d = q - p;
  const Vector3 e1 = t1 - t0;
  const Vector3 e2 = t2 - t0;
  const Vector3 h = cross(d, e2);
  const float det = dot(e1, h);
  // A near-zero determinant means the segment runs almost parallel to the plane or the figures are
  // tiny; overlap within one plane is left to pair_intersects.
  if (!(std::fabs(det) > kEps)) return false;
  const float f = 1.0f / det;
  const Vector3 s = p - t0;
  const float u = dot(s, h) * f;
  // The limits stay just inside 0 and 1, so meeting at a corner, an edge or a segment's end is no
  // crossing. Without that gap, faces joined along an edge would count as intersecting.
  if (u <= kEps || u >= 0.9999f) return false;
  const Vector3 r = cross(s, e1);
  const float v = dot(d, r) * f;
  if (v <= kEps || u + v >= 0.9999f) return false;
  const float t = dot(e2, r) * f;
  return kEps < t && t < 0.9999f;
}

// An invalid mesh also gives false, so false alone does not prove that two faces meet.
bool is_free_of_self_intersections(const Mesh& mesh) {
  if (!validate_mesh(mesh)) return false;
  const std::vector<CornerTriangle> triangles = fan_triangles(mesh);
  if (triangles.size() < 2) return true;
  const TriangleGrid grid = build_grid(triangles);
  // seen[j] == i + 1 once the pair (i, j) has been looked at.
  std::vector<std::size_t> seen(triangles.size(), 0);
  bool hit = false;
  for (std::size_t i = 0; i < triangles.size() && !hit; ++i) {
    detail::outer_step(i, triangles.size());
    const CornerTriangle& a = triangles[i];
    grid.for_cells(a, [&](std::size_t c) {
      // for_cells has no early exit, so hit is tested here too, and the remaining cells pass
      // without work.
      for (std::uint32_t k = grid.starts[c]; k < grid.starts[c + 1] && !hit; ++k) {
        const std::size_t j = grid.items[k];
        // Taking only j > i handles a pair from its earlier triangle and skips a triangle against
        // itself. Marking the pair before the tests keeps one that spans several shared cells from
        // being tested again.
        if (j <= i || seen[j] == i + 1) continue;
        seen[j] = i + 1;
        const CornerTriangle& b = triangles[j];
        // Triangles of the same face are not compared with each other; only different faces can
        // produce a hit.
        if (a.face == b.face || !boxes_touch(a, b)) continue;
        hit = pair_intersects(a, b, shares_vertex(a, b));
      }
    });
  }
  return !hit;
}

}  // namespace rulka
