// Notation: o is the source outline's centroid and every point is taken
// relative to it, D the unit direction of the cut, (e1, e2) axes of the
// source plane with e1 x e2 = D. The outline is triangulated in those axes;
// each triangle's prism, shrunk by `slack` from the near plane, the far plane
// and the outline's own edges (not from the diagonals, so that the pieces
// still meet), is a convex cell K written as half-spaces N . p >= c. A planar
// face meets K exactly when one of its edges does (clipped against the
// half-spaces) or one of K's nine edges passes through the face.
#include "rulka/core/csg/through_prism.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/modeling/fill_holes.hpp"
#include "rulka/core/topology/vertex_lookup.hpp"

namespace rulka {
namespace {

struct HalfSpace {
  Vector3 normal{};
  float offset = 0;  // inside where normal . p >= offset
};

using Cell = std::array<HalfSpace, 5>;

struct PlaneAxes {
  Vector3 u{}, v{};
};

// Unit axes perpendicular to the unit vector n, with u x v = n.
PlaneAxes plane_axes(Vector3 n) {
  const Vector3 helper = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? Vector3{1, 0, 0}
                         : std::fabs(n.y) <= std::fabs(n.z)                                    ? Vector3{0, 1, 0}
                                                                                              : Vector3{0, 0, 1};
  const Vector3 u = unit_or_zero(cross(helper, n));
  return {u, cross(n, u)};
}

Vector2 in_axes(const PlaneAxes& axes, Vector3 p) { return {fused_dot(axes.u, p), fused_dot(axes.v, p)}; }

float cross2(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

// Whether part of the segment p0 -> p1 of positive length lies inside the cell.
bool segment_enters_cell(Vector3 p0, Vector3 p1, const Cell& cell) {
  const Vector3 d = p1 - p0;
  float lo = 0, hi = 1;
  for (const HalfSpace& h : cell) {
    const float start = fused_dot(h.normal, p0) - h.offset;
    const float rate = fused_dot(h.normal, d);
    if (rate == 0) {
      if (!(start > 0)) return false;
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

// The point where the two edge lines n_a . q = c_a and n_b . q = c_b meet.
std::optional<Vector2> line_meet(Vector2 na, float ca, Vector2 nb, float cb) {
  const float det = na.x * nb.y - na.y * nb.x;
  if (!(std::fabs(det) > 1e-12f)) return std::nullopt;
  return Vector2{(ca * nb.y - cb * na.y) / det, (na.x * cb - nb.x * ca) / det};
}

struct Prism {
  Vector3 origin{};
  Vector3 direction{};
  PlaneAxes axes;
  Vector3 far_normal{};  // n . D > 0
  float far_offset = 0;  // far_normal . p at the hits, relative to origin
};

// The cell of one outline triangle (counter-clockwise about D) and its nine
// edges; nothing when the shrinking leaves it empty.
struct CellWithEdges {
  Cell cell;
  std::array<std::array<Vector3, 2>, 9> edges;
};

std::optional<CellWithEdges> triangle_cell(const Prism& prism, const std::array<Vector2, 3>& corner,
                                           const std::array<bool, 3>& outline_edge, float slack) {
  CellWithEdges out;
  out.cell[0] = {prism.direction, slack};
  out.cell[1] = {-prism.far_normal, slack - prism.far_offset};
  std::array<Vector2, 3> normal2;
  std::array<float, 3> offset2;
  for (std::size_t k = 0; k < 3; ++k) {
    const Vector2 a = corner[k], b = corner[(k + 1) % 3];
    const Vector2 e = b - a;
    const float length = std::sqrt(e.x * e.x + e.y * e.y);
    if (!(length > 0)) return std::nullopt;
    normal2[k] = {-e.y / length, e.x / length};
    offset2[k] = normal2[k].x * a.x + normal2[k].y * a.y + (outline_edge[k] ? slack : 0.0f);
    out.cell[2 + k] = {prism.axes.u * normal2[k].x + prism.axes.v * normal2[k].y, offset2[k]};
  }
  std::array<Vector2, 3> shrunk;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t before = (k + 2) % 3;
    const std::optional<Vector2> q = line_meet(normal2[before], offset2[before], normal2[k], offset2[k]);
    if (!q) return std::nullopt;
    shrunk[k] = *q;
  }
  if (!(cross2(shrunk[1] - shrunk[0], shrunk[2] - shrunk[0]) > 0)) return std::nullopt;
  const float rate = fused_dot(prism.far_normal, prism.direction);
  std::array<Vector3, 3> near_points, far_points;
  for (std::size_t k = 0; k < 3; ++k) {
    const Vector3 base = prism.axes.u * shrunk[k].x + prism.axes.v * shrunk[k].y;
    const float far_depth = (prism.far_offset - slack - fused_dot(prism.far_normal, base)) / rate;
    if (!(far_depth > slack)) return std::nullopt;
    near_points[k] = base + prism.direction * slack;
    far_points[k] = base + prism.direction * far_depth;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    out.edges[k] = {near_points[k], far_points[k]};
    out.edges[3 + k] = {near_points[k], near_points[(k + 1) % 3]};
    out.edges[6 + k] = {far_points[k], far_points[(k + 1) % 3]};
  }
  return out;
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

  // Counter-clockwise about D for the ear clipping; `order` maps back.
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  float area = 0;
  for (std::size_t k = 0; k < n; ++k) area += cross2(outline[k], outline[(k + 1) % n]);
  if (area < 0) {
    std::reverse(outline.begin(), outline.end());
    std::reverse(order.begin(), order.end());
  }
  const std::vector<std::array<std::size_t, 3>> triangles = ear_clip_polygon(outline);
  if (triangles.empty()) return std::nullopt;
  const auto on_outline = [&](std::size_t a, std::size_t b) {
    const std::size_t gap = a > b ? a - b : b - a;
    return gap == 1 || gap == n - 1;
  };
  std::vector<CellWithEdges> cells;
  for (const std::array<std::size_t, 3>& t : triangles) {
    std::array<Vector2, 3> corner = {outline[t[0]], outline[t[1]], outline[t[2]]};
    std::array<std::size_t, 3> index = t;
    if (cross2(corner[1] - corner[0], corner[2] - corner[0]) < 0) {
      std::swap(corner[1], corner[2]);
      std::swap(index[1], index[2]);
    }
    const std::array<bool, 3> outline_edge = {on_outline(index[0], index[1]), on_outline(index[1], index[2]),
                                              on_outline(index[2], index[0])};
    if (std::optional<CellWithEdges> cell = triangle_cell(prism, corner, outline_edge, slack)) {
      cells.push_back(std::move(*cell));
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
    for (const CellWithEdges& cell : cells) {
      for (std::size_t i = 0; i < corners.size() && !enters; ++i) {
        enters = segment_enters_cell(corners[i], corners[(i + 1) % corners.size()], cell.cell);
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
