// Subtraction by corefinement (corefine_difference, CGAL). Notation: the
// target and the cutter are triangulated into soups whose triangles carry a
// source code, f >= 0 for target face f and -1 - f for cutter face f; each
// triangle of the difference names the face it came from, and triangles of
// one source are joined back into simple polygons by growing disks across
// shared sides.
#include "rulka/core/csg/exact_subtract.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "csg/box_grid.hpp"
#include "csg/corefine_difference.hpp"
#include "csg/difference_polygons.hpp"
#include "csg/fan_ready.hpp"
#include "csg/mesh_volume.hpp"
#include "csg/result_check.hpp"
#include "csg/side_table.hpp"
#include "csg/t_junctions.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/csg/cut_uv_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"

namespace rulka {

namespace {

// Source codes: the face in the low 32 bits and, for a bent face (one whose
// corners lie in no one plane), which of its triangles, counted from 1,
// above them; the cutter's negative. Pieces of one code are joined into
// polygons: a bent face's pieces only within each of its triangles, so
// that every polygon of the result is flat and triangulates again into
// the surface it is, whichever way its corners are joined.
std::int64_t target_code(std::size_t face, std::size_t triangle) {
  return static_cast<std::int64_t>(std::uint64_t{face} | (std::uint64_t{triangle} << 32));
}
std::int64_t cutter_code(std::size_t face, std::size_t triangle) { return -1 - target_code(face, triangle); }
std::size_t face_of_code(std::int64_t code) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(code >= 0 ? code : -1 - code) & 0xFFFFFFFFu);
}

// Whether the corners lie within `within` of one plane: Newell's normal
// through their centroid, in doubles.
bool lies_flat(std::span<const Vector3> corners, double within) {
  if (corners.size() <= 3) return true;
  double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vector3 a = corners[i], b = corners[(i + 1) % corners.size()];
    nx += (double{a.y} - b.y) * (double{a.z} + b.z);
    ny += (double{a.z} - b.z) * (double{a.x} + b.x);
    nz += (double{a.x} - b.x) * (double{a.y} + b.y);
    cx += a.x;
    cy += a.y;
    cz += a.z;
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0)) return true;  // no plane to be off; the triangulation refuses such a face
  const double count = static_cast<double>(corners.size());
  cx /= count;
  cy /= count;
  cz /= count;
  for (const Vector3& p : corners) {
    if (!(std::fabs((p.x - cx) * nx + (p.y - cy) * ny + (p.z - cz) * nz) <= within * length)) return false;
  }
  return true;
}

// Each face's corners as vertex slots, with the vertices of T-junctions
// threaded into the sides they lie on (t_junctions.hpp): the ring method's
// grid fill leaves such sides, and split they close. Nothing when a vertex
// id repeats or a corner names no vertex.
struct SlotCycles {
  csg_detail::FaceCycles cycles;
  std::optional<csg_detail::ThreadedCycles> threaded;
  bool closed = false;  // every side matched once threaded
  const csg_detail::FaceCycles& used() const { return threaded ? threaded->cycles : cycles; }
};

std::optional<SlotCycles> face_cycles(const Mesh& mesh) {
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (slots.assign(mesh.vertices[i].id, i) != detail::kNoIndex) return std::nullopt;  // repeated id
  }
  auto cycles = csg_detail::mesh_face_cycles(mesh, slots);
  if (!cycles) return std::nullopt;
  std::vector<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) positions.push_back(vertex.position);
  SlotCycles out{std::move(*cycles), std::nullopt, false};
  std::size_t unmatched = 0;
  out.threaded = csg_detail::thread_t_junctions(out.cycles, positions, &unmatched);
  out.closed = unmatched == 0 || (out.threaded && csg_detail::every_side_matched(out.threaded->cycles));
  return out;
}

// The mesh's faces (only those `only` flags, when given) as a triangle soup
// of the vertices they use, each triangle coded with `code` of its face
// and, for a face whose corners stray more than `flat_within` from one
// plane, of its place among the face's triangles; nothing when a face
// cannot be triangulated. `point_of[i]` is the mesh vertex of soup point i.
std::optional<csg_detail::TriangleSoup> triangle_soup(const Mesh& mesh, const csg_detail::FaceCycles& cycles,
                                                      std::int64_t (*code)(std::size_t, std::size_t), float flat_within,
                                                      std::vector<std::uint32_t>* point_of,
                                                      std::span<const std::uint8_t> only = {}) {
  csg_detail::TriangleSoup soup;
  std::vector<std::uint32_t> soup_index(mesh.vertices.size(), csg_detail::kNoSlot);
  std::vector<Vector3> corners;
  std::vector<std::uint32_t> indices, slots;
  std::vector<std::array<std::size_t, 3>> triangles;
  // A vertex only two faces share (where an earlier cut crossed a bent
  // face's diagonal): were both faces to cut it off along the line between
  // its neighbours, that line would be the side of four triangles.
  std::vector<std::uint8_t> faces_at(mesh.vertices.size(), 0);
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    for (const std::uint32_t slot : cycles.of(f))
      faces_at[slot] = static_cast<std::uint8_t>(std::min(faces_at[slot] + 1, 3));
  }
  const auto cut_off_corner = [&](std::size_t n) -> std::optional<std::size_t> {
    if (n <= 3) return std::nullopt;
    for (const auto& t : triangles) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t middle = t[k], before = t[(k + 2) % 3], after = t[(k + 1) % 3];
        if (before == (middle + n - 1) % n && after == (middle + 1) % n && faces_at[slots[middle]] == 2) {
          return middle;
        }
      }
    }
    return std::nullopt;
  };
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (!only.empty() && !only[f]) continue;
    corners.clear();
    indices.clear();
    slots.assign(cycles.of(f).begin(), cycles.of(f).end());
    for (const std::uint32_t slot : cycles.of(f)) {
      if (soup_index[slot] == csg_detail::kNoSlot) {
        const Vector3 q = mesh.vertices[slot].position;
        soup_index[slot] = static_cast<std::uint32_t>(soup.points.size());
        soup.points.push_back({q.x, q.y, q.z});
        if (point_of) point_of->push_back(slot);
      }
      indices.push_back(soup_index[slot]);
      corners.push_back(mesh.vertices[slot].position);
    }
    if (corners.size() < 3) return std::nullopt;
    if (!csg_detail::triangulate_polygon_into(corners, triangles)) return std::nullopt;
    if (cut_off_corner(corners.size())) {
      // Ear clipping from another corner may reach across that corner
      // instead; else the first triangulation stands.
      bool found = false;
      for (std::size_t turn = 1; turn < corners.size() && !found; ++turn) {
        std::rotate(corners.begin(), corners.begin() + 1, corners.end());
        std::rotate(indices.begin(), indices.begin() + 1, indices.end());
        std::rotate(slots.begin(), slots.begin() + 1, slots.end());
        found = csg_detail::triangulate_polygon_into(corners, triangles) && !cut_off_corner(corners.size());
      }
      if (!found) {
        std::rotate(corners.begin(), corners.begin() + 1, corners.end());
        std::rotate(indices.begin(), indices.begin() + 1, indices.end());
        std::rotate(slots.begin(), slots.begin() + 1, slots.end());
        if (!csg_detail::triangulate_polygon_into(corners, triangles)) return std::nullopt;
      }
    }
    const bool flat = lies_flat(corners, flat_within);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      const auto& corner = triangles[t];
      soup.triangles.push_back({indices[corner[0]], indices[corner[1]], indices[corner[2]]});
      soup.sources.push_back(code(f, flat ? 0 : t + 1));
    }
  }
  return soup;
}

// Whether the polygon is the face's own corner cycle, from any start.
bool same_cycle(std::span<const Uuid> polygon, std::span<const Uuid> face) {
  if (polygon.size() != face.size() || face.empty()) return false;
  const auto start = std::find(polygon.begin(), polygon.end(), face[0]);
  if (start == polygon.end()) return false;
  const std::size_t offset = static_cast<std::size_t>(start - polygon.begin());
  for (std::size_t i = 0; i < face.size(); ++i) {
    if (polygon[(offset + i) % polygon.size()] != face[i]) return false;
  }
  return true;
}

// Corner positions of a face of a mesh whose every corner resolves (both
// inputs passed the triangulated copy).
std::vector<Vector3> face_positions(const Face& face, const Mesh& mesh, const detail::IdIndexTable& slots) {
  std::vector<Vector3> out;
  out.reserve(face.vertex_ids.size());
  for (const Uuid& id : face.vertex_ids) out.push_back(mesh.vertices[slots.find(id)].position);
  return out;
}

detail::IdIndexTable vertex_slots(const Mesh& mesh) {
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) slots.assign(mesh.vertices[i].id, i);
  return slots;
}

// Per target face, whether its box reaches into the cutter's box (grown by a
// hair): a face that does not can neither cross nor touch the cutter.
std::vector<std::uint8_t> faces_near_cutter(const Mesh& target, const csg_detail::FaceCycles& cycles,
                                            const Mesh& cutter) {
  std::vector<std::uint8_t> near(target.faces.size(), 0);
  if (cutter.vertices.empty()) return near;
  Vector3 low = cutter.vertices[0].position, high = low;
  for (const Vertex& vertex : cutter.vertices) {
    const Vector3 p = vertex.position;
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
  }
  const float grow = 1e-5f * (1.0f + std::fmax(high.x - low.x, std::fmax(high.y - low.y, high.z - low.z)));
  low = low - Vector3{grow, grow, grow};
  high = high + Vector3{grow, grow, grow};
  for (std::size_t f = 0; f < target.faces.size(); ++f) {
    bool below[3] = {true, true, true}, above[3] = {true, true, true};
    for (const std::uint32_t slot : cycles.of(f)) {
      const Vector3 p = target.vertices[slot].position;
      below[0] = below[0] && p.x < low.x;
      below[1] = below[1] && p.y < low.y;
      below[2] = below[2] && p.z < low.z;
      above[0] = above[0] && p.x > high.x;
      above[1] = above[1] && p.y > high.y;
      above[2] = above[2] && p.z > high.z;
    }
    near[f] = !(below[0] || below[1] || below[2] || above[0] || above[1] || above[2]);
  }
  return near;
}

// Whether the faces enclose a positive volume (wound outward), summed in
// doubles over each face's fan.
bool bounds_positive_volume(const Mesh& mesh, const csg_detail::FaceCycles& cycles) {
  double volume = 0;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    if (c.size() < 3) continue;
    const Vector3 a = mesh.vertices[c[0]].position;
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
      const Vector3 b = mesh.vertices[c[i]].position, d = mesh.vertices[c[i + 1]].position;
      volume += double{a.x} * (double{b.y} * d.z - double{b.z} * d.y) -
                double{a.y} * (double{b.x} * d.z - double{b.z} * d.x) +
                double{a.z} * (double{b.x} * d.y - double{b.y} * d.x);
    }
  }
  return volume > 0;
}

// The rounding a placement leaves: a few steps of a 32-bit float at the
// largest coordinate of either mesh, but never more than a small share of
// the smaller mesh's size (a tiny model far from the origin keeps its
// shape).
float rounding_reach(const Mesh& target, const Mesh& cutter) {
  float largest = 0;
  std::array<float, 2> extent{};
  // Plain comparisons: a NaN coordinate takes no part (nor would it in
  // fmin and fmax), and the loop stays inline.
  const auto lower = [](float a, float b) { return b < a ? b : a; };
  const auto higher = [](float a, float b) { return b > a ? b : a; };
  for (int m = 0; m < 2; ++m) {
    const Mesh& mesh = m == 0 ? target : cutter;
    if (mesh.vertices.empty()) return 0;
    Vector3 low = mesh.vertices[0].position, high = low;
    for (const Vertex& vertex : mesh.vertices) {
      const Vector3 p = vertex.position;
      largest = higher(largest, higher(std::fabs(p.x), higher(std::fabs(p.y), std::fabs(p.z))));
      low = {lower(low.x, p.x), lower(low.y, p.y), lower(low.z, p.z)};
      high = {higher(high.x, p.x), higher(high.y, p.y), higher(high.z, p.z)};
    }
    extent[m] = higher(high.x - low.x, higher(high.y - low.y, high.z - low.z));
  }
  const float reach = 8 * std::numeric_limits<float>::epsilon() * largest;
  const float cap = 1e-4f * lower(extent[0], extent[1]);
  return std::isfinite(reach) && std::isfinite(cap) ? lower(reach, cap) : 0.0f;
}

// A plane in doubles: unit normal (Newell's, so wound as the corners) and
// the corners' centroid.
struct PlaneOf {
  std::array<double, 3> normal{}, centre{};
  double distance(Vector3 p) const {
    return (p.x - centre[0]) * normal[0] + (p.y - centre[1]) * normal[1] + (p.z - centre[2]) * normal[2];
  }
};

std::optional<PlaneOf> plane_of(std::span<const Vector3> corners) {
  double n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vector3 a = corners[i], b = corners[(i + 1) % corners.size()];
    n[0] += (double{a.y} - b.y) * (double{a.z} + b.z);
    n[1] += (double{a.z} - b.z) * (double{a.x} + b.x);
    n[2] += (double{a.x} - b.x) * (double{a.y} + b.y);
    c[0] += a.x;
    c[1] += a.y;
    c[2] += a.z;
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  const double count = static_cast<double>(corners.size());
  return PlaneOf{{n[0] / length, n[1] / length, n[2] / length}, {c[0] / count, c[1] / count, c[2] / count}};
}

// Cutter faces lying along a flat target face that is not axis-aligned
// (every corner within `reach` of its plane, their boxes meeting) cannot be
// snapped into that plane: 32-bit points in a turned plane are rarely in it
// exactly, and the corefinement would keep the hair between the two as a
// sheet or a sliver. Their vertices are moved off the plane instead, along
// the target's outward normal by a few times `reach`: a cutter lying along
// the face from inside then opens it, as the same pair unturned does, and
// one resting on it from outside comes clear of it. Positions are changed
// in place; whether any moved.
bool move_off_turned_planes(const Mesh& target, const csg_detail::FaceCycles& cycles, const Mesh& cutter, float reach,
                            std::vector<Vector3>& positions) {
  std::vector<PlaneOf> planes;
  std::vector<csg_detail::Box> boxes;
  std::vector<Vector3> corners;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto cycle = cycles.of(f);
    if (cycle.size() < 3) continue;
    corners.clear();
    for (const std::uint32_t slot : cycle) corners.push_back(target.vertices[slot].position);
    bool aligned = false;
    for (int axis = 0; axis < 3 && !aligned; ++axis) {
      aligned =
          std::all_of(corners.begin(), corners.end(), [&](Vector3 p) { return (&p.x)[axis] == (&corners[0].x)[axis]; });
    }
    if (aligned || !lies_flat(corners, 2.0 * reach)) continue;
    const auto plane = plane_of(corners);
    if (!plane) continue;
    planes.push_back(*plane);
    boxes.push_back(csg_detail::box_around(corners, 2 * reach));
  }
  if (planes.empty()) return false;
  // Twice the rounding: a cutter face placed by its own transform strays
  // from the plane by the rounding of both placements.
  const double within = 2.0 * reach;
  const csg_detail::BoxGrid grid = csg_detail::build_box_grid(std::move(boxes));
  const detail::IdIndexTable slots = vertex_slots(cutter);
  const auto cutter_cycles = csg_detail::mesh_face_cycles(cutter, slots);
  if (!cutter_cycles) return false;
  // Per cutter vertex, the normals of the planes it leaves (one per plane
  // direction), summed.
  std::vector<std::array<double, 3>> away(positions.size(), {0, 0, 0});
  std::vector<std::vector<std::uint32_t>> left(positions.size());
  std::vector<std::uint32_t> candidates;
  bool any = false;
  for (std::size_t f = 0; f < cutter_cycles->size(); ++f) {
    if (f % 4096 == 0) check_cancelled();
    const auto cycle = cutter_cycles->of(f);
    if (cycle.size() < 3) continue;
    corners.clear();
    for (const std::uint32_t slot : cycle) corners.push_back(positions[slot]);
    csg_detail::box_candidates(grid, csg_detail::box_around(corners, 0), candidates);
    for (const std::uint32_t t : candidates) {
      const PlaneOf& plane = planes[t];
      if (!std::all_of(corners.begin(), corners.end(),
                       [&](Vector3 p) { return std::fabs(plane.distance(p)) <= within; })) {
        continue;
      }
      for (const std::uint32_t slot : cycle) {
        const bool known = std::any_of(left[slot].begin(), left[slot].end(), [&](std::uint32_t other) {
          const auto& m = planes[other].normal;
          return m[0] * plane.normal[0] + m[1] * plane.normal[1] + m[2] * plane.normal[2] > 0.999;
        });
        if (known) continue;
        left[slot].push_back(t);
        for (int k = 0; k < 3; ++k) away[slot][k] += plane.normal[k];
        any = true;
      }
    }
  }
  if (!any) return false;
  const double step = 2.0 * within;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (left[i].empty()) continue;
    const Vector3 p = positions[i];
    positions[i] = {static_cast<float>(p.x + step * away[i][0]), static_cast<float>(p.y + step * away[i][1]),
                    static_cast<float>(p.z + step * away[i][2])};
  }
  return true;
}

// The cutter with its vertices moved onto the target where they miss it by
// rounding only: onto the nearest target vertex within `reach`, else each
// coordinate onto the nearest plane of an axis-aligned target face (its
// corners' `cycles`) within `reach`. A cutter turned a quarter turn in
// floats then has its faces exactly in the planes of the target's faces
// they were meant to lie in, and the corefinement sees one plane instead of
// two a hair apart (which would leave flaps of no thickness); a corner
// meant to be a target corner becomes it (coordinates by axis could land on
// a neighbour's). Nothing when no vertex moves.
std::optional<Mesh> snapped_to_target(const Mesh& target, const csg_detail::FaceCycles& cycles, const Mesh& cutter,
                                      float reach) {
  if (!(reach > 0)) return std::nullopt;
  // Target vertices sorted by x, then y, then z: those within reach of a
  // point have an x within reach of its, and among those of one x a y
  // within reach. Their x alone, in the same order, for the first test.
  std::vector<Vector3> points;
  points.reserve(target.vertices.size());
  for (const Vertex& vertex : target.vertices) {
    const Vector3 p = vertex.position;
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) points.push_back(p);
  }
  const auto by_xyz = [](const Vector3& a, const Vector3& b) {
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
  };
  std::sort(points.begin(), points.end(), by_xyz);
  std::vector<float> xs;
  xs.reserve(points.size());
  for (const Vector3& p : points) xs.push_back(p.x);
  // The planes of the target's axis-aligned faces: a coordinate all of a
  // face's corners share.
  std::array<std::vector<float>, 3> values;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto corners = cycles.of(f);
    if (corners.size() < 3) continue;
    const Vector3 first = target.vertices[corners[0]].position;
    bool same[3] = {true, true, true};
    for (const std::uint32_t slot : corners.subspan(1)) {
      const Vector3 p = target.vertices[slot].position;
      same[0] = same[0] && p.x == first.x;
      same[1] = same[1] && p.y == first.y;
      same[2] = same[2] && p.z == first.z;
    }
    const float at[3] = {first.x, first.y, first.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (same[axis] && std::isfinite(at[axis])) values[axis].push_back(at[axis]);
    }
  }
  for (auto& axis : values) {
    std::sort(axis.begin(), axis.end());
    axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
  }
  const auto nearest_value = [&](const std::vector<float>& axis, float v) {
    const auto at = std::lower_bound(axis.begin(), axis.end(), v);
    // Twice the rounding, as for turned planes: both placements round.
    float best = v, gap = 2 * reach;
    if (at != axis.end() && *at - v <= gap) best = *at, gap = *at - v;
    if (at != axis.begin() && v - *(at - 1) < gap) best = *(at - 1);
    return best;
  };
  const auto nearest_vertex = [&](Vector3 p) -> std::optional<Vector3> {
    const auto x_at = std::lower_bound(xs.begin(), xs.end(), p.x - reach);
    if (x_at == xs.end() || *x_at > p.x + reach) return std::nullopt;
    std::optional<Vector3> best;
    float gap = reach * reach;
    auto at = points.begin() + (x_at - xs.begin());
    while (at != points.end() && at->x <= p.x + reach) {
      // The run of one x, sorted by y then z.
      const float x = at->x;
      const auto run_end = std::upper_bound(at, points.end(), x, [](float v, const Vector3& q) { return v < q.x; });
      auto in_run = std::lower_bound(at, run_end, p.y - reach, [](const Vector3& q, float y) { return q.y < y; });
      for (; in_run != run_end && in_run->y <= p.y + reach; ++in_run) {
        const float d = length_squared(*in_run - p);
        if (d <= gap) gap = d, best = *in_run;
      }
      at = run_end;
    }
    return best;
  };
  std::vector<std::pair<std::uint32_t, Vector3>> moves;  // vertex slot, new position
  for (std::size_t i = 0; i < cutter.vertices.size(); ++i) {
    if (i % 16384 == 0) check_cancelled();
    const Vector3 p = cutter.vertices[i].position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    const std::optional<Vector3> onto = nearest_vertex(p);
    const Vector3 q =
        onto ? *onto
             : Vector3{nearest_value(values[0], p.x), nearest_value(values[1], p.y), nearest_value(values[2], p.z)};
    if (q != p) moves.push_back({static_cast<std::uint32_t>(i), q});
  }
  std::vector<Vector3> positions;
  positions.reserve(cutter.vertices.size());
  for (const Vertex& vertex : cutter.vertices) positions.push_back(vertex.position);
  for (const auto& [slot, q] : moves) positions[slot] = q;
  const bool moved_off = move_off_turned_planes(target, cycles, cutter, reach, positions);
  if (moves.empty() && !moved_off) return std::nullopt;
  Mesh out = cutter;
  for (std::size_t i = 0; i < positions.size(); ++i) out.vertices[i].position = positions[i];
  return out;
}

}  // namespace

namespace {

using csg_detail::DifferencePolygons;
using csg_detail::DifferenceVertex;
using csg_detail::StageRefusal;

// The corefined difference of the target and the cutter: only the target's
// faces around the cutter (`near` flags them) when the cutter plainly
// crosses them, else the whole target (`near` then flags every face).
// `target_point_vertex` maps the difference's target points to vertex slots.
std::expected<csg_detail::CorefinedDifference, StageRefusal> corefined_difference(
    const Mesh& target, const SlotCycles& target_cycles, const Mesh& cutter, float reach,
    std::vector<std::uint8_t>& near, std::vector<std::uint32_t>& target_point_vertex) {
  // Each step below takes up to a tenth of a second at 100,000 faces, and
  // Cancel must act within about that: a look between steps.
  const auto cutter_cycles = face_cycles(cutter);
  if (!cutter_cycles) return std::unexpected(std::nullopt);
  check_cancelled();
  const auto cutter_soup = triangle_soup(cutter, cutter_cycles->used(), cutter_code, reach, nullptr);
  if (!cutter_soup) return std::unexpected(std::nullopt);
  check_cancelled();
  near = faces_near_cutter(target, target_cycles.used(), cutter);
  std::optional<csg_detail::CorefinedDifference> difference;
  check_cancelled();
  report_progress(0.1f);
  // The corefinement reports its own stages (finding crossings, splitting
  // faces) within this share.
  const ProgressStage corefining(0.1f, 0.8f);
  if (target_cycles.closed && bounds_positive_volume(target, target_cycles.used())) {
    if (const auto patch =
            triangle_soup(target, target_cycles.used(), target_code, reach, &target_point_vertex, near)) {
      if (!patch->triangles.empty()) difference = csg_detail::corefine_patch_difference(*patch, *cutter_soup);
    }
  }
  check_cancelled();
  if (difference) return std::move(*difference);
  target_point_vertex.clear();
  std::fill(near.begin(), near.end(), std::uint8_t{1});
  const auto target_soup = triangle_soup(target, target_cycles.used(), target_code, reach, &target_point_vertex);
  if (!target_soup) return std::unexpected(std::nullopt);
  check_cancelled();
  csg_detail::CorefineFailure failure = csg_detail::CorefineFailure::target;
  difference = csg_detail::corefine_difference(*target_soup, *cutter_soup, &failure);
  if (!difference) {
    return std::unexpected(failure == csg_detail::CorefineFailure::not_a_solid
                               ? StageRefusal(SubtractionRefusal::result_not_solid)
                               : std::nullopt);
  }
  return std::move(*difference);
}

// The result mesh being put together: target faces the cut left whole keep
// their records, the pieces of cut target faces and of the cutter become
// new faces dressed as their source, and the vertices some corner uses are
// kept.
class ResultAssembly {
 public:
  ResultAssembly(const Mesh& target_mesh, const SlotCycles& target_cycles, const Mesh& cutter_mesh,
                 const DifferencePolygons& difference)
      : target_(target_mesh),
        cutter_(cutter_mesh),
        cycles_(target_cycles.used()),
        threaded_(target_cycles.threaded),
        cut_(difference),
        target_slots_(vertex_slots(target_mesh)),
        cutter_slots_(vertex_slots(cutter_mesh)),
        ids_(difference.vertices.size()),
        emitted_(difference.vertices.size(), 0),
        target_kept_(target_mesh.vertices.size(), 0) {
    // Ids: target vertices keep theirs, the rest are minted in first-use
    // order over the polygons (target pieces first, then cutter pieces).
    for (std::size_t i = 0; i < cut_.vertices.size(); ++i) {
      if (cut_.vertices[i].target_slot >= 0) ids_[i] = target_.vertices[cut_.vertices[i].target_slot].id;
    }
    result_.mesh.id = target_.id;
    result_.mesh.edges = target_.edges;
    kept_.reserve(target_.faces.size());
  }

  // Each target face kept whole or replaced by its pieces (`mine`, per face,
  // in polygon order); only faces `near` flags can have been cut.
  void add_target_faces(std::span<const std::uint8_t> near, const std::vector<std::vector<std::size_t>>& pieces_of) {
    for (std::size_t f = 0; f < target_.faces.size(); ++f) {
      if (f % 4096 == 0) {
        check_cancelled();
        report_progress(0.8f + 0.15f * static_cast<float>(f) / static_cast<float>(target_.faces.size()));
      }
      const Face& face = target_.faces[f];
      if (!near[f]) {
        keep_whole(f);
        continue;
      }
      const auto& mine = pieces_of[f];
      if (face_left_whole(mine, f)) {
        for (const std::size_t p : mine) {
          for (const std::uint32_t v : cut_.polygons[p]) emitted_[v] = 1;
        }
        keep_whole(f);
        continue;
      }
      result_.removed.insert(face.id);
      add_pieces(face, target_, target_slots_, mine);
    }
  }

  // The cutter's pieces, face by face; whether there is any.
  bool add_cutter_pieces(const std::vector<std::vector<std::size_t>>& pieces_of) {
    bool any = false;
    for (std::size_t f = 0; f < cutter_.faces.size(); ++f) {
      if (pieces_of[f].empty()) continue;
      any = true;
      add_pieces(cutter_.faces[f], cutter_, cutter_slots_, pieces_of[f]);
    }
    return any;
  }

  bool changes_anything() const { return !result_.added.empty() || !result_.removed.empty(); }

  // The mesh's vertices and faces: target vertices that some corner still
  // uses, in their order (one that only interior corners of joined pieces
  // had is gone with them), then the new ones; the kept faces, then the
  // pieces.
  SubtractionResult& finished() {
    const std::vector<DifferenceVertex>& vertices = cut_.vertices;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (vertices[i].target_slot >= 0 && emitted_[i])
        target_kept_[static_cast<std::size_t>(vertices[i].target_slot)] = 1;
    }
    Mesh& w = result_.mesh;
    for (std::size_t i = 0; i < target_.vertices.size(); ++i) {
      if (target_kept_[i]) w.vertices.push_back(target_.vertices[i]);
    }
    w.vertices.insert(w.vertices.end(), new_vertices_.begin(), new_vertices_.end());
    w.faces = std::move(kept_);
    w.faces.insert(w.faces.end(), std::make_move_iterator(pieces_.begin()), std::make_move_iterator(pieces_.end()));
    return result_;
  }

 private:
  // The polygon's corners as vertex ids, minting those of new vertices.
  std::vector<Uuid> corner_ids(const std::vector<std::uint32_t>& polygon) {
    std::vector<Uuid> corners;
    corners.reserve(polygon.size());
    for (const std::uint32_t v : polygon) {
      if (cut_.vertices[v].target_slot < 0 && !emitted_[v]) {
        ids_[v] = new_uuid();
        new_vertices_.push_back({ids_[v], cut_.vertices[v].position});
      }
      emitted_[v] = 1;
      corners.push_back(ids_[v]);
    }
    return corners;
  }

  // A piece of `source` dressed as a cut face: its material, its UV layout
  // interpolated at the piece's corners, its paint resampled.
  Face dressed_piece(const Face& source, const std::optional<CutUvSource>& uv_source,
                     const std::vector<std::uint32_t>& polygon) {
    Face piece;
    piece.id = new_uuid();
    piece.vertex_ids = corner_ids(polygon);
    piece.material_id = source.material_id;
    std::vector<Vector3> points;
    points.reserve(polygon.size());
    for (const std::uint32_t v : polygon) points.push_back(cut_.vertices[v].position);
    for (const Vector3& p : points)
      piece.uvs.push_back(uv_source ? interpolate_cut_uv(*uv_source, p) : Vector2{0.5f, 0.5f});
    piece.paint_grid = resample_cut_face_paint(source.paint_grid, points, piece.uvs);
    result_.added.insert(piece.id);
    return piece;
  }

  // The pieces `mine` of `face` of `mesh`, each split where a fan could not
  // triangulate it.
  void add_pieces(const Face& face, const Mesh& mesh, const detail::IdIndexTable& slots,
                  const std::vector<std::size_t>& mine) {
    if (mine.empty()) return;
    const auto uv_source = cut_uv_source(face_positions(face, mesh, slots), face_corner_uvs(face));
    for (const std::size_t p : mine) {
      for (const auto& part : csg_detail::fan_ready_polygons(cut_.polygons[p], cut_.rounded)) {
        pieces_.push_back(dressed_piece(face, uv_source, part));
      }
    }
  }

  // A face that stays whole keeps its record, with any T-junction vertices
  // threaded into its sides as corners.
  void keep_whole(std::size_t f) {
    for (const std::uint32_t slot : cycles_.of(f)) target_kept_[slot] = 1;
    const Face& face = target_.faces[f];
    if (!threaded_ || !threaded_->changed[f]) {
      kept_.push_back(face);
      return;
    }
    const auto origins = std::span<const csg_detail::CornerOrigin>(threaded_->origins)
                             .subspan(cycles_.offsets[f], cycles_.offsets[f + 1] - cycles_.offsets[f]);
    for (Face& part : csg_detail::threaded_face(face, cycles_.of(f), origins, target_.vertices)) {
      if (part.id != face.id) result_.added.insert(part.id);
      kept_.push_back(std::move(part));
    }
  }

  // Whether the cut left target face f whole: its pieces are its own cycle
  // (with any T-junction vertices threaded in) or, for a bent face, each of
  // its triangles is a piece of three of its own corners.
  bool face_left_whole(const std::vector<std::size_t>& mine, std::size_t f) {
    own_corners_.clear();
    for (const std::uint32_t slot : cycles_.of(f)) own_corners_.push_back(target_.vertices[slot].id);
    const bool bent = !mine.empty() && cut_.sources[mine[0]] != target_code(f, 0);
    if (mine.size() != (bent ? own_corners_.size() - 2 : 1)) return false;
    for (const std::size_t p : mine) {
      piece_corners_.clear();
      for (const std::uint32_t v : cut_.polygons[p]) {
        if (cut_.vertices[v].target_slot < 0) return false;
        piece_corners_.push_back(ids_[v]);
      }
      if (!bent) return same_cycle(piece_corners_, own_corners_);
      if (piece_corners_.size() != 3) return false;
      for (const Uuid& id : piece_corners_) {
        if (std::find(own_corners_.begin(), own_corners_.end(), id) == own_corners_.end()) return false;
      }
    }
    return true;
  }

  const Mesh& target_;
  const Mesh& cutter_;
  const csg_detail::FaceCycles& cycles_;
  const std::optional<csg_detail::ThreadedCycles>& threaded_;
  const DifferencePolygons& cut_;
  const detail::IdIndexTable target_slots_;
  const detail::IdIndexTable cutter_slots_;
  SubtractionResult result_;
  std::vector<Uuid> ids_;                  // per difference vertex, once it has one
  std::vector<std::uint8_t> emitted_;      // per difference vertex: some corner of the result uses it
  std::vector<std::uint8_t> target_kept_;  // per target vertex
  std::vector<Vertex> new_vertices_;
  std::vector<Face> kept_, pieces_;
  std::vector<Uuid> piece_corners_, own_corners_;  // face_left_whole's buffers
};

// The result mesh of the difference's polygons, checked: refused when it
// changes nothing, is no valid mesh, or takes no volume.
std::expected<SubtractionResult, StageRefusal> assembled_result(const Mesh& target, const SlotCycles& target_cycles,
                                                                const Mesh& cutter, std::span<const std::uint8_t> near,
                                                                const DifferencePolygons& cut) {
  // Polygons per source face, in polygon order.
  std::vector<std::vector<std::size_t>> target_pieces(target.faces.size());
  std::vector<std::vector<std::size_t>> cutter_pieces(cutter.faces.size());
  for (std::size_t p = 0; p < cut.polygons.size(); ++p) {
    const std::int64_t source = cut.sources[p];
    (source >= 0 ? target_pieces : cutter_pieces)[face_of_code(source)].push_back(p);
  }
  ResultAssembly assembly(target, target_cycles, cutter, cut);
  assembly.add_target_faces(near, target_pieces);
  assembly.add_cutter_pieces(cutter_pieces);
  if (!assembly.changes_anything()) return std::unexpected(SubtractionRefusal::cutter_misses_target);

  SubtractionResult& result = assembly.finished();
  Mesh& w = result.mesh;
  check_cancelled();
  sync_mesh_edges(w);
  check_cancelled();
  if (!validate_mesh(w)) return std::unexpected(SubtractionRefusal::result_too_fine);
  check_cancelled();
  // A cutter touching the target from outside, over a face or along an
  // edge, splits faces and takes nothing: no cut. Pieces of the cutter's
  // surface a hair inside the target's (lining nothing) take nothing either,
  // so the volumes tell in every case.
  if (!csg_detail::removes_volume(target, w, cutter)) {
    return std::unexpected(SubtractionRefusal::cutter_misses_target);
  }
  check_cancelled();
  if (const auto fault = csg_detail::result_fault(w, true)) return std::unexpected(*fault);
  result.changed = true;
  return std::move(result);
}

SubtractionResult subtract_exactly(const Mesh& target, const std::optional<SlotCycles>& target_cycles,
                                   const Mesh& cutter, float reach) {
  const auto unchanged = [&](StageRefusal why) {
    SubtractionResult result;
    result.mesh = target;
    result.refusal = why;
    return result;
  };
  if (!target_cycles) return unchanged(std::nullopt);
  std::vector<std::uint8_t> near;
  std::vector<std::uint32_t> target_point_vertex;  // soup point -> target vertex slot
  const auto difference = corefined_difference(target, *target_cycles, cutter, reach, near, target_point_vertex);
  if (!difference) return unchanged(difference.error());
  check_cancelled();
  report_progress(0.8f);
  const auto cut = difference_polygons(*difference, target_point_vertex, reach);
  if (!cut) return unchanged(cut.error());
  auto result = assembled_result(target, *target_cycles, cutter, near, *cut);
  if (!result) return unchanged(result.error());
  report_progress(1.0f);
  return std::move(*result);
}

}  // namespace

SubtractionResult exact_subtract_mesh(const Mesh& target, const Mesh& cutter) {
  // With the cutter snapped first; should the move have spoilt it (a
  // feature of the cutter finer than the rounding), as it is.
  const float reach = rounding_reach(target, cutter);
  const auto target_cycles = face_cycles(target);
  check_cancelled();
  const auto snapped = target_cycles ? snapped_to_target(target, target_cycles->cycles, cutter, reach) : std::nullopt;
  check_cancelled();
  if (snapped) {
    SubtractionResult result = subtract_exactly(target, target_cycles, *snapped, reach);
    // A miss or a result of pieces is the answer for the cutter as meant;
    // a cutter the move made unsound, or parts it made too fine, are not.
    if (result.changed || result.refusal == SubtractionRefusal::cutter_misses_target ||
        result.refusal == SubtractionRefusal::result_not_solid) {
      return result;
    }
  }
  return subtract_exactly(target, target_cycles, cutter, reach);
}

SubtractionRefusal explain_subtraction_refusal(const Mesh& target, const Mesh& cutter,
                                               std::optional<SubtractionRefusal> found) {
  using Fault = csg_detail::SolidFault;
  const auto fault_of = [](const Mesh& mesh) {
    const auto cycles = face_cycles(mesh);
    if (!cycles || !cycles->closed) return Fault::not_closed;
    const auto soup = triangle_soup(mesh, cycles->used(), target_code, std::numeric_limits<float>::infinity(), nullptr);
    if (!soup) return Fault::not_closed;
    return csg_detail::solid_fault(*soup);
  };
  switch (fault_of(cutter)) {
    case Fault::not_closed: return SubtractionRefusal::cutter_not_closed;
    case Fault::self_intersecting: return SubtractionRefusal::cutter_self_intersecting;
    case Fault::inside_out: return SubtractionRefusal::cutter_inside_out;
    case Fault::none: break;
  }
  switch (fault_of(target)) {
    case Fault::not_closed: return SubtractionRefusal::target_not_closed;
    case Fault::self_intersecting: return SubtractionRefusal::target_self_intersecting;
    case Fault::inside_out: return SubtractionRefusal::target_inside_out;
    case Fault::none: break;
  }
  return found.value_or(SubtractionRefusal::cutter_misses_target);
}

}  // namespace rulka
