// Subtraction by corefinement (corefine_difference, CGAL). Notation: the
// target and the cutter are triangulated into soups whose triangles carry a
// source code, f >= 0 for target face f and -1 - f for cutter face f; each
// triangle of the difference names the face it came from, and triangles of
// one source are joined back into simple polygons by growing disks across
// shared sides.
#include "rulka/core/csg/exact_subtract.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csg/corefine_difference.hpp"
#include "csg/fan_ready.hpp"
#include "csg/mesh_volume.hpp"
#include "csg/side_table.hpp"
#include "csg/t_junctions.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/csg/cut_uv_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"

namespace rulka {

namespace {

constexpr std::int64_t kNoSource = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t kNone = csg_detail::kNoSlot;
using csg_detail::directed_key;
using csg_detail::SideTable;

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
  std::vector<std::uint32_t> soup_index(mesh.vertices.size(), kNone);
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
      if (soup_index[slot] == kNone) {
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

// One triangle of the difference: corners as indices into the result's
// vertex list, and the source code.
struct ResultTriangle {
  std::array<std::uint32_t, 3> v{};
  std::int64_t source = kNoSource;
};

// A point's 32-bit position as a hash key, +0 and -0 alike.
struct PositionBits {
  std::uint32_t x = 0, y = 0, z = 0;
  friend bool operator==(const PositionBits&, const PositionBits&) = default;
};
struct PositionBitsHash {
  std::size_t operator()(const PositionBits& k) const {
    return static_cast<std::size_t>(detail::mix64(((std::uint64_t{k.x} << 32) | k.y) ^ detail::mix64(k.z)));
  }
};
PositionBits bits_of(Vector3 p) {
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f == 0.0f ? 0.0f : f); };
  return {bits(p.x), bits(p.y), bits(p.z)};
}

// Points the corefinement keeps apart may round to one 32-bit position (a
// cutter's side crossing a target edge a hair from where a face meets that
// edge), or lie closer than `reach`, the rounding of the inputs: they
// become one vertex, a point of the target where one is there
// (two of the target's own stay apart), and the triangles they squeeze flat
// go. The weld is kept only when every side at a welded point is still
// matched once each way; otherwise the triangles stay as they were.
void weld_coincident_points(std::span<const Vector3> positions, std::span<const std::uint8_t> of_target, float reach,
                            std::vector<ResultTriangle>& triangles) {
  const auto n = static_cast<std::uint32_t>(positions.size());
  std::vector<std::uint32_t> rep(n);
  for (std::uint32_t i = 0; i < n; ++i) rep[i] = i;
  // Only new points can coincide with anything: the target's own lie where
  // they were, apart from each other. Points closer than the rounding of
  // the inputs (a cutter's seam a hair beside the target's) count as one.
  // New points sorted by x, then y, then z: those within reach of a point
  // have an x within reach of its, and among those of one x a y within
  // reach.
  const bool near_too = reach > 0;
  const auto finite = [](Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  std::vector<std::uint32_t> sorted;
  std::unordered_map<PositionBits, std::uint32_t, PositionBitsHash> first_at;
  std::size_t news = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (of_target[i]) continue;
    ++news;
    if (near_too && finite(positions[i])) sorted.push_back(i);
  }
  if (news == 0) return;
  const auto by_xyz = [&](std::uint32_t a, std::uint32_t b) {
    const Vector3 p = positions[a], q = positions[b];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    return a < b;
  };
  std::sort(sorted.begin(), sorted.end(), by_xyz);
  // The first new point (by index) that stands for itself and lies at `p`
  // or within reach of it, below `before`; kNone when there is none.
  const auto first_near = [&](Vector3 p, std::uint32_t before) {
    std::uint32_t found = kNone;
    if (const auto at = first_at.find(bits_of(p)); at != first_at.end() && at->second < before) found = at->second;
    if (!near_too || !finite(p)) return found;
    auto at = std::lower_bound(sorted.begin(), sorted.end(), p.x - reach,
                               [&](std::uint32_t r, float x) { return positions[r].x < x; });
    while (at != sorted.end() && positions[*at].x <= p.x + reach) {
      const float x = positions[*at].x;
      const auto run_end =
          std::upper_bound(at, sorted.end(), x, [&](float v, std::uint32_t r) { return v < positions[r].x; });
      auto in_run =
          std::lower_bound(at, run_end, p.y - reach, [&](std::uint32_t r, float y) { return positions[r].y < y; });
      for (; in_run != run_end && positions[*in_run].y <= p.y + reach; ++in_run) {
        const std::uint32_t r = *in_run;
        if (r >= before || r >= found || rep[r] != r) continue;
        if (length_squared(positions[r] - p) <= reach * reach) found = r;
      }
      at = run_end;
    }
    return found;
  };
  bool any = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (of_target[i]) continue;
    const std::uint32_t r = first_near(positions[i], i);
    if (r != kNone) {
      rep[i] = r;
      any = true;
      continue;
    }
    first_at.emplace(bits_of(positions[i]), i);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!of_target[i]) continue;
    const std::uint32_t r = first_near(positions[i], n);
    if (r == kNone || rep[r] != r) continue;
    rep[r] = i;
    any = true;
  }
  if (!any) return;
  std::vector<std::uint8_t> affected(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t r = rep[i];
    while (rep[r] != r) r = rep[r];
    rep[i] = r;
    if (r != i) affected[i] = affected[r] = 1;
  }
  std::vector<ResultTriangle> kept;
  kept.reserve(triangles.size());
  std::vector<std::size_t> touched;
  for (const ResultTriangle& t : triangles) {
    if (!affected[t.v[0]] && !affected[t.v[1]] && !affected[t.v[2]]) {
      kept.push_back(t);
      continue;
    }
    ResultTriangle welded = t;
    for (std::uint32_t& v : welded.v) v = rep[v];
    if (welded.v[0] == welded.v[1] || welded.v[1] == welded.v[2] || welded.v[0] == welded.v[2]) continue;
    touched.push_back(kept.size());
    kept.push_back(welded);
  }
  // Every side at a welded point lies in a touched triangle, and so does the
  // side running back along it.
  std::unordered_map<std::uint64_t, std::uint32_t> uses;
  for (const std::size_t t : touched) {
    const auto& v = kept[t].v;
    for (int i = 0; i < 3; ++i) ++uses[directed_key(v[i], v[(i + 1) % 3])];
  }
  for (const std::size_t t : touched) {
    const auto& v = kept[t].v;
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = v[i], b = v[(i + 1) % 3];
      if (!affected[a] && !affected[b]) continue;
      const auto back = uses.find(directed_key(b, a));
      if (uses[directed_key(a, b)] != 1 || back == uses.end() || back->second != 1) return;
    }
  }
  triangles = std::move(kept);
}

// Joins the triangles of each source into simple polygons: a disk grows from
// a seed triangle across its boundary, taking a neighbour of the same source
// when that keeps the boundary one simple cycle (the neighbour's third
// corner is new to the boundary, or it fills the notch next to the shared
// side). Polygons are listed per source, seeds in triangle order; each is
// the boundary cycle, wound as the triangles.
std::vector<std::vector<std::uint32_t>> join_triangles(std::span<const ResultTriangle> triangles,
                                                       std::size_t vertex_count,
                                                       std::vector<std::int64_t>& polygon_sources) {
  SideTable by_side(triangles.size() * 3);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const auto& v = triangles[t].v;
    for (int i = 0; i < 3; ++i) by_side.insert(directed_key(v[i], v[(i + 1) % 3]), t);
  }
  std::vector<std::uint8_t> taken(triangles.size(), 0);
  std::vector<std::uint32_t> next(vertex_count, kNone), prev(vertex_count, kNone);
  std::vector<std::uint32_t> touched;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> open;
  std::vector<std::vector<std::uint32_t>> polygons;
  const auto link = [&](std::uint32_t from, std::uint32_t to) {
    next[from] = to;
    prev[to] = from;
  };
  for (std::uint32_t seed = 0; seed < triangles.size(); ++seed) {
    if (taken[seed]) continue;
    taken[seed] = 1;
    const std::int64_t source = triangles[seed].source;
    const auto& s = triangles[seed].v;
    touched.assign(s.begin(), s.end());
    open.clear();
    for (int i = 0; i < 3; ++i) {
      link(s[i], s[(i + 1) % 3]);
      open.push_back({s[i], s[(i + 1) % 3]});
    }
    // A side skipped because the neighbour's corner sat elsewhere on the
    // boundary may take it once the boundary has moved: sweep the boundary
    // again until a sweep adds nothing.
    for (bool grew = true; grew;) {
      grew = false;
      if (open.empty()) {
        for (const std::uint32_t vertex : touched) {
          if (next[vertex] != kNone) open.push_back({vertex, next[vertex]});
        }
      }
      while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        if (next[x] != y) continue;
        const std::uint32_t t = by_side.find(directed_key(y, x));
        if (t == kNone) continue;
        if (taken[t] || triangles[t].source != source) continue;
        const auto& v = triangles[t].v;
        std::uint32_t c = v[0];
        for (const std::uint32_t corner : v) {
          if (corner != x && corner != y) c = corner;
        }
        if (next[c] == kNone) {
          link(x, c);
          link(c, y);
          touched.push_back(c);
          open.push_back({x, c});
          open.push_back({c, y});
        } else if (c == next[y] && c != prev[x]) {
          link(x, c);
          next[y] = prev[y] = kNone;
          open.push_back({x, c});
        } else if (c == prev[x] && c != next[y]) {
          link(c, y);
          next[x] = prev[x] = kNone;
          open.push_back({c, y});
        } else {
          continue;
        }
        taken[t] = 1;
        grew = true;
      }
    }
    std::vector<std::uint32_t> cycle;
    for (const std::uint32_t start : touched) {
      if (next[start] == kNone) continue;
      std::uint32_t at = start;
      do {
        cycle.push_back(at);
        at = next[at];
      } while (at != start && cycle.size() <= touched.size());
      break;
    }
    for (const std::uint32_t vertex : touched) next[vertex] = prev[vertex] = kNone;
    polygons.push_back(std::move(cycle));
    polygon_sources.push_back(source);
  }
  return polygons;
}

// Whether the polygon, at its rounded corner positions, has a normal (the
// test validate_mesh makes of every face).
bool has_normal(const std::vector<std::uint32_t>& polygon, std::span<const Vector3> positions) {
  // One buffer for the many calls: most polygons are small.
  thread_local std::vector<Vector3> corners;
  corners.clear();
  for (const std::uint32_t v : polygon) corners.push_back(positions[v]);
  return polygon_unit_normal(corners).has_value();
}

// Exact cuts leave slivers: a corner of a face just outside the cutter, a
// strip between two nearly equal planes. Those too small to have a normal in
// 32-bit floats are merged into a neighbour across the sides they share
// (one unbroken run of sides, so the union stays a simple polygon), a
// neighbour of the same input first, the one sharing the most length first.
// False when some sliver has no such neighbour.
bool merge_slivers(std::vector<std::vector<std::uint32_t>>& polygons, std::vector<std::int64_t>& sources,
                   std::span<const Vector3> positions) {
  std::vector<std::uint32_t> slivers;
  for (std::uint32_t p = 0; p < polygons.size(); ++p) {
    if (!has_normal(polygons[p], positions)) slivers.push_back(p);
  }
  if (slivers.empty()) return true;
  std::vector<std::uint8_t> alive(polygons.size(), 1);
  // Directed side -> polygon. A merged polygon's sides are all sides it or
  // the sliver had, so reassigning them keeps every live side right; the
  // shared run's entries go stale, and no live polygon has those sides.
  std::size_t sides = 0;
  for (const auto& polygon : polygons) sides += polygon.size();
  SideTable owner(sides);
  for (std::uint32_t p = 0; p < polygons.size(); ++p) {
    const auto& cycle = polygons[p];
    for (std::size_t i = 0; i < cycle.size(); ++i)
      owner.assign(directed_key(cycle[i], cycle[(i + 1) % cycle.size()]), p);
  }
  while (!slivers.empty()) {
    std::vector<std::uint32_t> left;
    bool progress = false;
    for (const std::uint32_t p : slivers) {
      if (!alive[p]) continue;
      const auto& cycle = polygons[p];
      const std::size_t n = cycle.size();
      // Neighbours by shared length.
      std::vector<std::pair<std::uint32_t, float>> neighbours;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t other = owner.find(directed_key(cycle[(i + 1) % n], cycle[i]));
        if (other == kNone || other == p || !alive[other]) continue;
        const Vector3 d = positions[cycle[(i + 1) % n]] - positions[cycle[i]];
        const float length = std::sqrt(dot(d, d));
        auto found =
            std::find_if(neighbours.begin(), neighbours.end(), [&](const auto& e) { return e.first == other; });
        if (found == neighbours.end()) {
          neighbours.push_back({other, length});
        } else {
          found->second += length;
        }
      }
      const bool from_target = sources[p] >= 0;
      std::stable_sort(neighbours.begin(), neighbours.end(), [&](const auto& x, const auto& y) {
        const bool xs = (sources[x.first] >= 0) == from_target, ys = (sources[y.first] >= 0) == from_target;
        if (xs != ys) return xs;
        return x.second > y.second;
      });
      bool merged = false;
      for (const auto& [q, shared_length] : neighbours) {
        (void)shared_length;
        const auto shared = [&](std::size_t i) { return owner.find(directed_key(cycle[(i + 1) % n], cycle[i])) == q; };
        // The run of shared sides must be unbroken: start it after a side
        // that is not shared.
        std::size_t start = n;
        for (std::size_t i = 0; i < n; ++i) {
          if (shared(i) && !shared((i + n - 1) % n)) {
            if (start != n) {
              start = n + 1;  // two runs
              break;
            }
            start = i;
          }
        }
        if (start >= n) continue;
        std::size_t run = 0;
        while (run < n && shared((start + run) % n)) ++run;
        // P = chain p0 .. pk shared (k = run), then its own corners; Q walks
        // p0 -> its own corners -> pk -> back along the chain.
        const std::uint32_t p0 = cycle[start], pk = cycle[(start + run) % n];
        const auto& other = polygons[q];
        const auto at = std::find(other.begin(), other.end(), p0);
        if (at == other.end()) continue;
        std::vector<std::uint32_t> joined;
        for (std::size_t j = static_cast<std::size_t>(at - other.begin());; j = (j + 1) % other.size()) {
          joined.push_back(other[j]);
          if (other[j] == pk || joined.size() > other.size()) break;
        }
        if (joined.back() != pk) continue;
        for (std::size_t i = run + 1; i < n; ++i) joined.push_back(cycle[(start + i) % n]);
        std::vector<std::uint32_t> sorted = joined;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() || joined.size() < 3) continue;
        for (std::size_t i = 0; i < joined.size(); ++i) {
          owner.assign(directed_key(joined[i], joined[(i + 1) % joined.size()]), q);
        }
        polygons[q] = std::move(joined);
        alive[p] = 0;
        polygons[p].clear();
        if (!has_normal(polygons[q], positions)) left.push_back(q);
        merged = true;
        progress = true;
        break;
      }
      if (!merged) left.push_back(p);
    }
    // A polygon left for the next round may have been merged away since.
    std::erase_if(left, [&](std::uint32_t p) { return !alive[p]; });
    if (!progress && !left.empty()) return false;
    slivers = std::move(left);
  }
  std::size_t kept = 0;
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    if (!alive[p]) continue;
    if (kept != p) {
      polygons[kept] = std::move(polygons[p]);
      sources[kept] = sources[p];
    }
    ++kept;
  }
  polygons.resize(kept);
  sources.resize(kept);
  return true;
}

// Removes new corners that lie on the straight side between their two
// neighbours and that only two polygons use, the side running a -> v -> b in
// one and b -> v -> a in the other: the points where the cutter's triangle
// diagonals crossed a plane, kept by the corefinement but no corner of
// either face. `keep[v]` marks corners that stay (the target's vertices).
// Whether any corner went.
bool dissolve_straight_corners(std::vector<std::vector<std::uint32_t>>& polygons, std::span<const Vector3> positions,
                               std::span<const std::uint8_t> keep) {
  std::vector<std::uint32_t> uses(positions.size(), 0);
  for (const auto& polygon : polygons) {
    for (const std::uint32_t v : polygon) ++uses[v];
  }
  std::size_t sides = 0;
  for (const auto& polygon : polygons) sides += polygon.size();
  SideTable owner(sides);  // directed side -> polygon
  for (std::uint32_t p = 0; p < polygons.size(); ++p) {
    const auto& cycle = polygons[p];
    for (std::size_t i = 0; i < cycle.size(); ++i)
      owner.assign(directed_key(cycle[i], cycle[(i + 1) % cycle.size()]), p);
  }
  std::vector<std::uint8_t> drop(positions.size(), 0);
  for (std::uint32_t p = 0; p < polygons.size(); ++p) {
    const auto& cycle = polygons[p];
    const std::size_t n = cycle.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t a = cycle[(i + n - 1) % n], v = cycle[i], b = cycle[(i + 1) % n];
      if (keep[v] || uses[v] != 2 || drop[a] || drop[b]) continue;
      // The other polygon must walk b -> v -> a.
      const std::uint32_t first = owner.find(directed_key(b, v));
      const std::uint32_t second = owner.find(directed_key(v, a));
      if (first == kNone || first != second || first == p) continue;
      const Vector3 side = positions[b] - positions[a];
      const Vector3 off = cross(side, positions[v] - positions[a]);
      const float along = dot(positions[v] - positions[a], side);
      if (!(dot(off, off) <= 1e-10f * dot(side, side) * dot(side, side)) || !(along > 0) ||
          !(along < dot(side, side))) {
        continue;
      }
      drop[v] = 1;
    }
  }
  if (std::find(drop.begin(), drop.end(), std::uint8_t{1}) == drop.end()) return false;
  for (auto& polygon : polygons) {
    std::vector<std::uint32_t> kept;
    kept.reserve(polygon.size());
    for (const std::uint32_t v : polygon) {
      if (!drop[v]) kept.push_back(v);
    }
    if (kept.size() >= 3) polygon = std::move(kept);
  }
  return true;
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
    float best = v, gap = reach;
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
  if (moves.empty()) return std::nullopt;
  Mesh out = cutter;
  for (const auto& [slot, q] : moves) out.vertices[slot].position = q;
  return out;
}

}  // namespace

namespace {

// Why a stage gave up: a refusal with its cause, or none when the cause is
// in an input (explain_subtraction_refusal finds it).
using StageRefusal = std::optional<SubtractionRefusal>;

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

// A vertex of the difference: points of the target still where they were
// keep the target vertex; every other one is new.
struct DifferenceVertex {
  Vector3 position{};
  std::int64_t target_slot = -1;
};

// The difference as polygons, each a piece of one source face.
struct DifferencePolygons {
  std::vector<DifferenceVertex> vertices;
  std::vector<Vector3> rounded;  // the vertices' positions, welded
  std::vector<std::vector<std::uint32_t>> polygons;
  std::vector<std::int64_t> sources;  // per polygon
};

// The difference's triangles, near points welded, joined into polygons of
// one source face each, slivers merged and straight corners dissolved.
std::expected<DifferencePolygons, StageRefusal> difference_polygons(const csg_detail::CorefinedDifference& difference,
                                                                    std::span<const std::uint32_t> target_point_vertex,
                                                                    float reach) {
  DifferencePolygons out;
  std::vector<DifferenceVertex>& vertices = out.vertices;
  vertices.reserve(difference.points.size());
  for (std::size_t i = 0; i < difference.points.size(); ++i) {
    const auto& p = difference.points[i];
    DifferenceVertex vertex;
    vertex.position = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    const std::int64_t from = difference.target_points[i];
    if (from >= 0) vertex.target_slot = target_point_vertex[static_cast<std::size_t>(from)];
    vertices.push_back(vertex);
  }
  std::vector<ResultTriangle> triangles;
  triangles.reserve(difference.triangles.size());
  for (std::size_t t = 0; t < difference.triangles.size(); ++t) {
    triangles.push_back({difference.triangles[t], difference.sources[t]});
  }

  std::vector<Vector3>& rounded = out.rounded;
  rounded.reserve(vertices.size());
  for (const DifferenceVertex& vertex : vertices) rounded.push_back(vertex.position);
  {
    std::vector<std::uint8_t> of_target(vertices.size(), 0);
    for (std::size_t i = 0; i < vertices.size(); ++i) of_target[i] = vertices[i].target_slot >= 0 ? 1 : 0;
    weld_coincident_points(rounded, of_target, reach, triangles);
  }
  check_cancelled();

  out.polygons = join_triangles(triangles, vertices.size(), out.sources);
  check_cancelled();
  if (!merge_slivers(out.polygons, out.sources, rounded)) {
    return std::unexpected(SubtractionRefusal::result_too_fine);
  }
  std::vector<std::uint8_t> keep(vertices.size(), 0);
  for (std::size_t i = 0; i < vertices.size(); ++i) keep[i] = vertices[i].target_slot >= 0 ? 1 : 0;
  check_cancelled();
  // A polygon that lost its normal to the dissolving is merged as a sliver.
  if (dissolve_straight_corners(out.polygons, rounded, keep) && !merge_slivers(out.polygons, out.sources, rounded)) {
    return std::unexpected(SubtractionRefusal::result_too_fine);
  }
  return out;
}

// The result mesh: target faces the cut left whole keep their records, the
// pieces of cut target faces and of the cutter become new faces dressed as
// their source, and the vertices some corner uses are kept.
std::expected<SubtractionResult, StageRefusal> assembled_result(const Mesh& target, const SlotCycles& target_cycles,
                                                                const Mesh& cutter, std::span<const std::uint8_t> near,
                                                                const DifferencePolygons& cut) {
  const std::vector<DifferenceVertex>& vertices = cut.vertices;
  const std::vector<std::vector<std::uint32_t>>& polygons = cut.polygons;
  const std::vector<std::int64_t>& polygon_sources = cut.sources;
  const detail::IdIndexTable target_slots = vertex_slots(target);
  const detail::IdIndexTable cutter_slots = vertex_slots(cutter);
  SubtractionResult result;

  // Ids: target vertices keep theirs, the rest are minted in first-use order
  // over the polygons (target pieces first, then cutter pieces).
  std::vector<Uuid> ids(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (vertices[i].target_slot >= 0) ids[i] = target.vertices[vertices[i].target_slot].id;
  }
  std::vector<std::uint8_t> emitted(vertices.size(), 0);

  // Polygons per source face, in polygon order.
  std::vector<std::vector<std::size_t>> target_pieces(target.faces.size());
  std::vector<std::vector<std::size_t>> cutter_pieces(cutter.faces.size());
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    const std::int64_t source = polygon_sources[p];
    (source >= 0 ? target_pieces : cutter_pieces)[face_of_code(source)].push_back(p);
  }

  Mesh& w = result.mesh;
  w.id = target.id;
  w.edges = target.edges;
  std::vector<Vertex> new_vertices;
  const auto corner_ids = [&](const std::vector<std::uint32_t>& polygon) {
    std::vector<Uuid> corners;
    corners.reserve(polygon.size());
    for (const std::uint32_t v : polygon) {
      if (vertices[v].target_slot < 0 && !emitted[v]) {
        ids[v] = new_uuid();
        new_vertices.push_back({ids[v], vertices[v].position});
      }
      emitted[v] = 1;
      corners.push_back(ids[v]);
    }
    return corners;
  };
  // A piece of `source` dressed as a cut face: its material, its UV layout
  // interpolated at the piece's corners, its paint resampled.
  const auto dressed_piece = [&](const Face& source, const std::optional<CutUvSource>& uv_source,
                                 const std::vector<std::uint32_t>& polygon) {
    Face piece;
    piece.id = new_uuid();
    piece.vertex_ids = corner_ids(polygon);
    piece.material_id = source.material_id;
    std::vector<Vector3> points;
    points.reserve(polygon.size());
    for (const std::uint32_t v : polygon) points.push_back(vertices[v].position);
    for (const Vector3& p : points)
      piece.uvs.push_back(uv_source ? interpolate_cut_uv(*uv_source, p) : Vector2{0.5f, 0.5f});
    piece.paint_grid = resample_cut_face_paint(source.paint_grid, points, piece.uvs);
    result.added.insert(piece.id);
    return piece;
  };

  std::vector<Face> kept;
  kept.reserve(target.faces.size());
  std::vector<Face> pieces;
  const csg_detail::FaceCycles& cycles = target_cycles.used();
  const auto& threaded = target_cycles.threaded;
  std::vector<std::uint8_t> target_kept(target.vertices.size(), 0);
  // A face that stays whole keeps its record, with any T-junction vertices
  // threaded into its sides as corners.
  const auto keep_whole = [&](std::size_t f) {
    for (const std::uint32_t slot : cycles.of(f)) target_kept[slot] = 1;
    const Face& face = target.faces[f];
    if (!threaded || !threaded->changed[f]) {
      kept.push_back(face);
      return;
    }
    const auto origins = std::span<const csg_detail::CornerOrigin>(threaded->origins)
                             .subspan(cycles.offsets[f], cycles.offsets[f + 1] - cycles.offsets[f]);
    for (Face& part : csg_detail::threaded_face(face, cycles.of(f), origins, target.vertices)) {
      if (part.id != face.id) result.added.insert(part.id);
      kept.push_back(std::move(part));
    }
  };
  // Whether the cut left target face f whole: its pieces are its own cycle
  // (with any T-junction vertices threaded in) or, for a bent face, each of
  // its triangles is a piece of three of its own corners.
  std::vector<Uuid> piece_corners, own_corners;
  const auto face_left_whole = [&](const std::vector<std::size_t>& mine, std::size_t f) {
    own_corners.clear();
    for (const std::uint32_t slot : cycles.of(f)) own_corners.push_back(target.vertices[slot].id);
    const bool bent = !mine.empty() && polygon_sources[mine[0]] != target_code(f, 0);
    if (mine.size() != (bent ? own_corners.size() - 2 : 1)) return false;
    for (const std::size_t p : mine) {
      piece_corners.clear();
      for (const std::uint32_t v : polygons[p]) {
        if (vertices[v].target_slot < 0) return false;
        piece_corners.push_back(ids[v]);
      }
      if (!bent) return same_cycle(piece_corners, own_corners);
      if (piece_corners.size() != 3) return false;
      for (const Uuid& id : piece_corners) {
        if (std::find(own_corners.begin(), own_corners.end(), id) == own_corners.end()) return false;
      }
    }
    return true;
  };
  for (std::size_t f = 0; f < target.faces.size(); ++f) {
    if (f % 4096 == 0) {
      check_cancelled();
      report_progress(0.8f + 0.15f * static_cast<float>(f) / static_cast<float>(target.faces.size()));
    }
    const Face& face = target.faces[f];
    if (!near[f]) {
      keep_whole(f);
      continue;
    }
    const auto& mine = target_pieces[f];
    if (face_left_whole(mine, f)) {
      for (const std::size_t p : mine) {
        for (const std::uint32_t v : polygons[p]) emitted[v] = 1;
      }
      keep_whole(f);
      continue;
    }
    result.removed.insert(face.id);
    if (mine.empty()) continue;
    const auto uv_source = cut_uv_source(face_positions(face, target, target_slots), face_corner_uvs(face));
    for (const std::size_t p : mine) {
      for (const auto& part : csg_detail::fan_ready_polygons(polygons[p], cut.rounded)) {
        pieces.push_back(dressed_piece(face, uv_source, part));
      }
    }
  }
  bool any_cutter_piece = false;
  for (std::size_t f = 0; f < cutter.faces.size(); ++f) {
    const auto& mine = cutter_pieces[f];
    if (mine.empty()) continue;
    any_cutter_piece = true;
    const Face& face = cutter.faces[f];
    const auto uv_source = cut_uv_source(face_positions(face, cutter, cutter_slots), face_corner_uvs(face));
    for (const std::size_t p : mine) {
      for (const auto& part : csg_detail::fan_ready_polygons(polygons[p], cut.rounded)) {
        pieces.push_back(dressed_piece(face, uv_source, part));
      }
    }
  }
  if (result.added.empty() && result.removed.empty()) {
    return std::unexpected(SubtractionRefusal::cutter_misses_target);
  }

  // Target vertices that some corner still uses, in their order (one that
  // only interior corners of joined pieces had is gone with them).
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (vertices[i].target_slot >= 0 && emitted[i]) target_kept[static_cast<std::size_t>(vertices[i].target_slot)] = 1;
  }
  for (std::size_t i = 0; i < target.vertices.size(); ++i) {
    if (target_kept[i]) w.vertices.push_back(target.vertices[i]);
  }
  w.vertices.insert(w.vertices.end(), new_vertices.begin(), new_vertices.end());
  w.faces = std::move(kept);
  w.faces.insert(w.faces.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
  check_cancelled();
  sync_mesh_edges(w);
  check_cancelled();
  if (!validate_mesh(w)) return std::unexpected(SubtractionRefusal::result_too_fine);
  check_cancelled();
  // A cutter touching the target from outside, over a face or along an
  // edge, splits faces and takes nothing: no cut. A piece of the cutter's
  // surface in the result lines a cavity, which holds volume; without one
  // the volumes tell.
  if (!any_cutter_piece && !csg_detail::removes_volume(target, w, cutter)) {
    return std::unexpected(SubtractionRefusal::cutter_misses_target);
  }
  result.changed = true;
  return result;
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
