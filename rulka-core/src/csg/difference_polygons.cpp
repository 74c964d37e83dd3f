// The difference's triangles joined into polygons. A triangle's source code
// (exact_subtract.cpp) names the face it came from; triangles of one code
// are joined by growing disks across shared sides.
#include "csg/difference_polygons.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "csg/side_table.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka::csg_detail {

namespace {

constexpr std::int64_t kNoSource = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t kNone = kNoSlot;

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

}  // namespace

std::expected<DifferencePolygons, StageRefusal> difference_polygons(const CorefinedDifference& difference,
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

}  // namespace rulka::csg_detail
