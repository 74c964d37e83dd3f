// Notation: o is the source outline's centroid and every point is taken
// relative to it, D the unit direction of the cut, (u, v) axes of the
// source plane with u x v = D. A convex outline is one cell; any other is
// cut into ear triangles, one cell each. A cell is the prism over its
// polygon shrunk by `slack` from the near plane, the far plane and the
// outline's own edges (not from the diagonals, which stay closed so that
// the pieces still meet), written as half-spaces N . p >= c. A planar face
// meets a cell exactly when one of its edges does (clipped against the
// half-spaces) or one of the cell's edges passes through the face. (A face
// lying in the plane of a diagonal and spanning the whole prism escapes the
// second test; only non-convex outlines have diagonals.)
#include "rulka/core/csg/through_prism.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/fill_holes.hpp"

namespace rulka {
namespace {

struct HalfSpace {
  Vector3 normal{};
  float offset = 0;     // inside where normal . p > offset
  bool closed = false;  // normal . p = offset counts as inside too
};

struct Cell {
  std::vector<HalfSpace> planes;
  std::vector<std::array<Vector3, 2>> edges;
};

struct PlaneAxes {
  Vector3 u{}, v{};
};

// Unit axes perpendicular to the unit vector n, with u x v = n.
PlaneAxes plane_axes(Vector3 n) {
  const Vector3 helper = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? Vector3{1, 0, 0}
                         : std::fabs(n.y) <= std::fabs(n.z)                                   ? Vector3{0, 1, 0}
                                                                                              : Vector3{0, 0, 1};
  const Vector3 u = unit_or_zero(cross(helper, n));
  return {u, cross(n, u)};
}

Vector2 in_axes(const PlaneAxes& axes, Vector3 p) { return {fused_dot(axes.u, p), fused_dot(axes.v, p)}; }

// Whether part of the segment p0 -> p1 of positive length lies inside the cell.
bool segment_enters_cell(Vector3 p0, Vector3 p1, const Cell& cell) {
  const Vector3 d = p1 - p0;
  float lo = 0, hi = 1;
  for (const HalfSpace& h : cell.planes) {
    const float start = fused_dot(h.normal, p0) - h.offset;
    const float rate = fused_dot(h.normal, d);
    if (rate == 0) {
      if (h.closed ? !(start >= 0) : !(start > 0)) return false;
      continue;
    }
    const float t = -start / rate;
    if (rate > 0) {
      lo = std::fmax(lo, t);
    } else {
      hi = std::fmin(hi, t);
    }
    if (!(lo < hi)) return false;
  }
  return lo < hi;
}

// Crossing-number test in the face's own plane; a point on the border may go
// either way, which only matters for cells that merely touch the face.
bool segment_passes_through_face(Vector3 p0, Vector3 p1, std::span<const Vector3> corners, Vector3 normal) {
  const float d0 = fused_dot(normal, p0 - corners[0]);
  const float d1 = fused_dot(normal, p1 - corners[0]);
  if (!((d0 > 0 && d1 < 0) || (d0 < 0 && d1 > 0))) return false;
  const Vector3 x = p0 + (p1 - p0) * (d0 / (d0 - d1));
  const PlaneAxes axes = plane_axes(normal);
  const Vector2 q = in_axes(axes, x);
  bool inside = false;
  const std::size_t n = corners.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 a = in_axes(axes, corners[i]);
    const Vector2 b = in_axes(axes, corners[j]);
    if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
  }
  return inside;
}

struct HalfPlane {
  Vector2 normal{};
  float offset = 0;  // inside where normal . q >= offset
};

// Sutherland-Hodgman in the plane: what of the polygon lies inside.
std::vector<Vector2> clip_polygon(std::vector<Vector2> polygon, std::span<const HalfPlane> planes) {
  for (const HalfPlane& h : planes) {
    std::vector<Vector2> out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vector2 a = polygon[i], b = polygon[(i + 1) % n];
      const float da = h.normal.x * a.x + h.normal.y * a.y - h.offset;
      const float db = h.normal.x * b.x + h.normal.y * b.y - h.offset;
      if (da >= 0) out.push_back(a);
      if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    polygon = std::move(out);
    if (polygon.empty()) break;
  }
  return polygon;
}

float polygon_area2(std::span<const Vector2> polygon) {
  float area = 0;
  for (std::size_t k = 0; k < polygon.size(); ++k) area += cross2(polygon[k], polygon[(k + 1) % polygon.size()]);
  return area;
}

struct Prism {
  Vector3 origin{};
  Vector3 direction{};
  PlaneAxes axes;
  Vector3 far_normal{};  // n . D > 0
  float far_offset = 0;  // far_normal . p at the hits, relative to origin
};

// The cell over a convex polygon (counter-clockwise about D); nothing when
// the shrinking leaves it empty.
std::optional<Cell> polygon_cell(const Prism& prism, std::span<const Vector2> polygon,
                                 std::span<const std::uint8_t> outline_edge, float slack) {
  Cell cell;
  cell.planes.push_back({prism.direction, slack});
  cell.planes.push_back({-prism.far_normal, slack - prism.far_offset});
  std::vector<HalfPlane> sides;
  const std::size_t n = polygon.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Vector2 a = polygon[k], e = polygon[(k + 1) % n] - a;
    const float length = std::sqrt(e.x * e.x + e.y * e.y);
    if (!(length > 0)) continue;
    const HalfPlane side{{-e.y / length, e.x / length},
                         (-e.y * a.x + e.x * a.y) / length + (outline_edge[k] ? slack : 0.0f)};
    sides.push_back(side);
    cell.planes.push_back({prism.axes.u * side.normal.x + prism.axes.v * side.normal.y, side.offset, !outline_edge[k]});
  }
  const std::vector<Vector2> shrunk = clip_polygon({polygon.begin(), polygon.end()}, sides);
  if (shrunk.size() < 3 || !(polygon_area2(shrunk) > 0)) return std::nullopt;
  // The cell's edges: the shrunk outline at the near and far planes and the
  // lines joining them. A prism that nearly closes up (the far plane within
  // slack of the near one) keeps only its half-spaces.
  const float rate = fused_dot(prism.far_normal, prism.direction);
  std::vector<Vector3> near_points, far_points;
  for (const Vector2& q : shrunk) {
    const Vector3 base = prism.axes.u * q.x + prism.axes.v * q.y;
    const float far_depth = (prism.far_offset - slack - fused_dot(prism.far_normal, base)) / rate;
    if (!(far_depth > slack)) return cell;
    near_points.push_back(base + prism.direction * slack);
    far_points.push_back(base + prism.direction * far_depth);
  }
  const std::size_t m = shrunk.size();
  for (std::size_t k = 0; k < m; ++k) {
    cell.edges.push_back({near_points[k], far_points[k]});
    cell.edges.push_back({near_points[k], near_points[(k + 1) % m]});
    cell.edges.push_back({far_points[k], far_points[(k + 1) % m]});
  }
  return cell;
}

// Whether the polygon (counter-clockwise) turns left at every corner, or
// runs straight on (corners in the middle of a side).
bool is_convex(std::span<const Vector2> polygon) {
  const std::size_t n = polygon.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Vector2 a = polygon[(k + n - 1) % n], b = polygon[k], c = polygon[(k + 1) % n];
    const Vector2 e = b - a, f = c - b;
    const float scale = std::sqrt((e.x * e.x + e.y * e.y) * (f.x * f.x + f.y * f.y));
    if (cross2(e, f) < -1e-6f * scale) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Uuid>> faces_inside_through_prism(const Mesh& mesh, std::span<const CornerPair> pairs,
                                                            const IdSet& skip, float slack) {
  const std::size_t n = pairs.size();
  if (n < 3) return std::nullopt;
  Prism prism;
  Vector3 sweep{}, far_centre{};
  for (const CornerPair& pair : pairs) {
    prism.origin = prism.origin + pair.source;
    far_centre = far_centre + pair.hit;
    sweep = sweep + (pair.hit - pair.source);
  }
  const float count = static_cast<float>(n);
  prism.origin = prism.origin / count;
  far_centre = far_centre / count - prism.origin;
  if (!(fused_length_squared(sweep) > 0)) return std::nullopt;
  prism.direction = unit_or_zero(sweep);
  prism.axes = plane_axes(prism.direction);

  std::vector<Vector3> hits;
  std::vector<Vector2> outline;
  for (const CornerPair& pair : pairs) {
    hits.push_back(pair.hit - prism.origin);
    outline.push_back(in_axes(prism.axes, pair.source - prism.origin));
  }
  const std::optional<Vector3> far_normal = polygon_unit_normal(hits);
  if (!far_normal) return std::nullopt;
  prism.far_normal = fused_dot(*far_normal, prism.direction) < 0 ? -*far_normal : *far_normal;
  if (!(fused_dot(prism.far_normal, prism.direction) > 1e-4f)) return std::nullopt;
  prism.far_offset = fused_dot(prism.far_normal, far_centre);

  // Counter-clockwise about D; reversing keeps neighbours neighbours.
  if (polygon_area2(outline) < 0) std::reverse(outline.begin(), outline.end());
  std::vector<Cell> cells;
  if (is_convex(outline)) {
    const std::vector<std::uint8_t> all_outline(n, 1);
    if (std::optional<Cell> cell = polygon_cell(prism, outline, all_outline, slack)) cells.push_back(std::move(*cell));
  } else {
    const std::vector<std::array<std::size_t, 3>> triangles = ear_clip_polygon(outline);
    if (triangles.empty()) return std::nullopt;
    const auto on_outline = [&](std::size_t a, std::size_t b) -> std::uint8_t {
      const std::size_t gap = a > b ? a - b : b - a;
      return gap == 1 || gap == n - 1;
    };
    for (const std::array<std::size_t, 3>& t : triangles) {
      std::array<Vector2, 3> corner = {outline[t[0]], outline[t[1]], outline[t[2]]};
      std::array<std::size_t, 3> index = t;
      if (cross2(corner[1] - corner[0], corner[2] - corner[0]) < 0) {
        std::swap(corner[1], corner[2]);
        std::swap(index[1], index[2]);
      }
      const std::array<std::uint8_t, 3> outline_edge = {on_outline(index[0], index[1]), on_outline(index[1], index[2]),
                                                        on_outline(index[2], index[0])};
      if (std::optional<Cell> cell = polygon_cell(prism, corner, outline_edge, slack)) {
        cells.push_back(std::move(*cell));
      }
    }
  }

  std::vector<Uuid> inside;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  std::vector<Vector3> corners;
  for (const Face& face : mesh.faces) {
    if (skip.contains(face.id)) continue;
    const std::optional<std::vector<Vector3>> resolved = resolve_face_positions(face, positions);
    if (!resolved || resolved->empty()) continue;
    corners.clear();
    for (const Vector3& p : *resolved) corners.push_back(p - prism.origin);
    const std::optional<Vector3> normal = polygon_unit_normal(corners);
    bool enters = false;
    for (const Cell& cell : cells) {
      for (std::size_t i = 0; i < corners.size() && !enters; ++i) {
        enters = segment_enters_cell(corners[i], corners[(i + 1) % corners.size()], cell);
      }
      for (std::size_t e = 0; e < cell.edges.size() && normal && !enters; ++e) {
        enters = segment_passes_through_face(cell.edges[e][0], cell.edges[e][1], corners, *normal);
      }
      if (enters) break;
    }
    if (enters) inside.push_back(face.id);
  }
  return inside;
}

}  // namespace rulka
