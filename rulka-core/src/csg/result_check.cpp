/*
 * Judges a finished mesh and returns the first fault found, or nothing. The entry point turns
 * vertex ids into slots, reads the faces as cycles of slots, and hands those cycles and a flat
 * list of positions to the geometric tests. Matching of sides is purely by slot and runs before
 * anything is measured. The distance tests share one tolerance scaled from the model's extent, so
 * a model and its enlarged copy are judged alike. Faults of solidity are looked for before faults
 * of fineness, so a mesh with both reports the former.
 */
#include "csg/result_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "csg/side_table.hpp"
#include "csg/t_junctions.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"

namespace rulka::csg_detail {

namespace {

// The largest side of the box around the points.
double extent_of(const std::vector<Vector3>& points) {
  if (points.empty()) return 0;
  Vector3 low = points[0], high = low;
  for (const Vector3& p : points) {
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
  }
  // Widened to double before subtracting, so two huge coordinates of opposite sign cannot overflow
  // to infinity.
  return std::fmax(double{high.x} - low.x, std::fmax(double{high.y} - low.y, double{high.z} - low.z));
}

// Works in double because squares of small gaps leave the float range: a gap of 1e-25 squares to
// 1e-50, which a float would round to zero.
double distance_squared(Vector3 a, Vector3 b) {
  const double x = double{a.x} - b.x, y = double{a.y} - b.y, z = double{a.z} - b.z;
  return x * x + y * y + z * z;
}

// Whether two distinct vertices lie within `tolerance`: sorted by x, each
// looks only at those whose x is within reach of its.
bool vertices_too_close(const std::vector<Vector3>& points, double tolerance) {
  std::vector<std::uint32_t> order(points.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return points[a].x < points[b].x; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i % 16384 == 0) check_cancelled();
    const Vector3 p = points[order[i]];
    // The order by x lets the scan stop at the first vertex out of reach, since all later ones are
    // at least as far away in x.
    for (std::size_t j = i + 1; j < order.size() && double{points[order[j]].x} - p.x <= tolerance; ++j) {
      // The comparison includes equality, so vertices at one position are caught even when the
      // tolerance is 0.
      if (distance_squared(points[order[j]], p) <= tolerance * tolerance) return true;
    }
  }
  return false;
}

struct CellKey {
  std::int64_t x, y, z;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};
// The mixes are nested rather than combined side by side, so cells whose coordinates are
// permutations of each other, such as (1, 2, 3) and (3, 2, 1), feed the hash differently.
struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    return static_cast<std::size_t>(
        detail::mix64(static_cast<std::uint64_t>(k.x) ^
                      detail::mix64(static_cast<std::uint64_t>(k.y) ^ detail::mix64(static_cast<std::uint64_t>(k.z)))));
  }
};

// Whether some vertex lies within `tolerance` of a side it is no end of,
// further than that from both ends. The sides are sampled at half a cell
// into a hashed grid of cells about as long as the mean side; each vertex
// looks in the cells around it.
bool vertex_on_a_side(const FaceCycles& cycles, const std::vector<Vector3>& points, double tolerance) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
  std::vector<std::uint32_t> side_face;  // per side, the face running it downwards
  // Maps a directed side to the face running it; the last test uses it to reach the face on the
  // other side.
  SideTable face_of(cycles.corners.size());
  double total = 0;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const std::uint32_t a = c[i], b = c[(i + 1) % c.size()];
      face_of.assign(directed_key(a, b), static_cast<std::uint32_t>(f));
      if (a < b || a == b) continue;  // each side once, from the face running it downwards
      sides.push_back({a, b});
      side_face.push_back(static_cast<std::uint32_t>(f));
      total += std::sqrt(distance_squared(points[a], points[b]));
    }
  }
  if (sides.empty()) return false;
  // Samples lie at most half a cell apart, so a point on a side is within a quarter cell of one. A
  // vertex within tolerance adds at most an eighth, because a cell is at least 8 tolerances long.
  // The total of 3/8 cell is why looking one cell each way is enough.
  const double cell = std::fmax(total / static_cast<double>(sides.size()), 8 * tolerance);
  if (!(cell > 0) || !std::isfinite(cell)) return false;
  const auto key_of = [&](double x, double y, double z) {
    // Rounds down rather than towards zero; otherwise -0.5 and 0.5 would share cell 0 and cells at
    // the origin would be twice as wide.
    return CellKey{static_cast<std::int64_t>(std::floor(x / cell)), static_cast<std::int64_t>(std::floor(y / cell)),
                   static_cast<std::int64_t>(std::floor(z / cell))};
  };
  std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> grid;
  for (std::uint32_t s = 0; s < sides.size(); ++s) {
    if (s % 16384 == 0) check_cancelled();
    const Vector3 a = points[sides[s].first], b = points[sides[s].second];
    const double length = std::sqrt(distance_squared(a, b));
    // For a side of length 3 and a cell of 2 this gives 3 steps, so samples at 0, 1, 2 and 3, each
    // half a cell from the next.
    const auto steps = static_cast<std::size_t>(std::ceil(2 * length / cell));
    if (steps > 1u << 20) return false;  // beyond any mesh sampled here
    CellKey last{0, 0, 0};
    for (std::size_t k = 0; k <= steps; ++k) {
      const double t = steps == 0 ? 0 : static_cast<double>(k) / static_cast<double>(steps);
      const CellKey key =
          key_of(a.x + t * (double{b.x} - a.x), a.y + t * (double{b.y} - a.y), a.z + t * (double{b.z} - a.z));
      // The first sample must skip this comparison, because the starting value of `last` is itself
      // a real cell.
      if (k > 0 && key == last) continue;
      last = key;
      auto& in = grid[key];
      // Sides are entered in ascending order, so a repeat of this side in the cell can only be the
      // last entry.
      if (in.empty() || in.back() != s) in.push_back(s);
    }
  }
  for (std::uint32_t v = 0; v < points.size(); ++v) {
    if (v % 16384 == 0) check_cancelled();
    const Vector3 p = points[v];
    const CellKey at = key_of(p.x, p.y, p.z);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = grid.find({at.x + dx, at.y + dy, at.z + dz});
          if (found == grid.end()) continue;
          for (const std::uint32_t s : found->second) {
            const auto [ia, ib] = sides[s];
            if (v == ia || v == ib) continue;
            const Vector3 a = points[ia], b = points[ib];
            const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
            const double length_squared = ux * ux + uy * uy + uz * uz;
            if (!(length_squared > 0)) continue;
            // A dot product not yet divided by the length. For a side from (0,0,0) to (4,0,0) and
            // a vertex at (1,0,0) it is 4: the vertex is 4/4 = 1 from the start, and t = 4/16 =
            // 0.25 puts the foot at (1,0,0).
            const double along = ((p.x - double{a.x}) * ux + (p.y - double{a.y}) * uy + (p.z - double{a.z}) * uz);
            const double length = std::sqrt(length_squared);
            if (along / length <= tolerance || along / length >= length - tolerance) continue;
            const double t = along / length_squared;
            const Vector3 foot{static_cast<float>(a.x + t * ux), static_cast<float>(a.y + t * uy),
                               static_cast<float>(a.z + t * uz)};
            if (!(distance_squared(foot, p) <= tolerance * tolerance)) continue;
            // A corner of either face along the side is a needle's tip,
            // which both faces share: no junction.
            const auto corner_of = [&](std::uint32_t f) {
              // On the border of an open mesh no face runs the side the other way, and the lookup
              // gives kNoSlot instead of a face.
              if (f == kNoSlot) return false;
              const auto c = cycles.of(f);
              return std::find(c.begin(), c.end(), v) != c.end();
            };
            if (!corner_of(side_face[s]) && !corner_of(face_of.find(directed_key(ib, ia)))) return true;
          }
        }
      }
    }
  }
  return false;
}

// Whether some face is drawn and exported with a triangle of no area in
// 32-bit floats.
bool face_with_flat_triangle(const FaceCycles& cycles, const std::vector<Vector3>& points) {
  std::vector<Vector3> corners;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    corners.clear();
    for (const std::uint32_t slot : c) corners.push_back(points[slot]);
    polygon_triangles(corners, triangles);
    for (const auto& t : triangles) {
      // The triangle indices point into `corners`, not into the mesh's vertices. Only an exact
      // zero counts, as for (0,0,0), (1,0,0), (2,0,0); a thin triangle with a nonzero product
      // passes.
      const Vector3 n = cross(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
      if (n.x == 0 && n.y == 0 && n.z == 0) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<SubtractionRefusal> result_fault(const Mesh& mesh, bool closed) {
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    // An index coming back means the id was already taken; faces name their corners by id, so a
    // repeated id would make them ambiguous.
    if (slots.assign(mesh.vertices[i].id, i) != detail::kNoIndex) return SubtractionRefusal::result_not_solid;
  }
  const auto cycles = mesh_face_cycles(mesh, slots);
  if (!cycles) return SubtractionRefusal::result_not_solid;
  std::vector<Vector3> points;
  points.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) points.push_back(vertex.position);
  check_cancelled();
  if (closed) {
    // Each directed side once, and once the other way.
    SideTable uses(cycles->corners.size());
    for (std::size_t f = 0; f < cycles->size(); ++f) {
      const auto c = cycles->of(f);
      for (std::size_t i = 0; i < c.size(); ++i) {
        const std::uint64_t key = directed_key(c[i], c[(i + 1) % c.size()]);
        // Refuses a side from a vertex to itself and a second face running the same side the same
        // way.
        if (c[i] == c[(i + 1) % c.size()] || uses.find(key) != kNoSlot) return SubtractionRefusal::result_not_solid;
        uses.insert(key, 0);
      }
    }
    // Needs its own pass, since the opposite side may belong to a face recorded later. A face 0,
    // 1, 2 needs 1->0, 2->1 and 0->2 from its neighbours.
    for (std::size_t f = 0; f < cycles->size(); ++f) {
      const auto c = cycles->of(f);
      for (std::size_t i = 0; i < c.size(); ++i) {
        if (uses.find(directed_key(c[(i + 1) % c.size()], c[i])) == kNoSlot) {
          return SubtractionRefusal::result_not_solid;
        }
      }
    }
  }
  check_cancelled();
  // A model 100 units across gets a tolerance of 0.000025.
  const double tolerance = 2.5e-7 * extent_of(points);
  if (vertex_on_a_side(*cycles, points, tolerance)) return SubtractionRefusal::result_not_solid;
  if (vertices_too_close(points, tolerance) || face_with_flat_triangle(*cycles, points)) {
    return SubtractionRefusal::result_too_fine;
  }
  return std::nullopt;
}

}  // namespace rulka::csg_detail
