// One shape's contours to one closed solid. The solid is worked out on
// indices first (vertex pair p: bottom vertex 2p, top vertex 2p + 1; faces
// as corner lists), checked there and its edges derived there (as the core's
// rebuild_mesh_edges and count_edge_face_uses would on the records, without
// hashing 32-byte id pairs); only a sound result becomes a Mesh with fresh
// ids.
//
// Every tolerance is relative (to a face's own edges, or inside the ear
// clipper to its corners' sides), so a drawing gives the same faces at any
// width and depth; what is rejected is what is truly flat or not finite.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/ear_clipping.hpp"
#include "rulka/format/svg/point_transform.hpp"
#include "svg/solid.hpp"

namespace rulka::format {
namespace {

// A face is flat when twice its area is at most this fraction of the
// smallest product of two adjacent sides: the sine of its widest angle, for
// a triangle. The ear clipper only cuts corners with a sine above 1e-6, so
// this rejects only the untested last triangle of a collinear remainder.
constexpr double kFlatSine = 1e-7;

// Faces as corner lists over vertex indices; walls get the quad UVs.
struct IndexedSolid {
  std::vector<Vector2> pair_points;
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> face_end;  // faces end at these offsets into corners
  std::vector<std::uint8_t> wall;

  void add_face(std::initializer_list<std::uint32_t> face, bool is_wall) {
    corners.insert(corners.end(), face);
    face_end.push_back(static_cast<std::uint32_t>(corners.size()));
    wall.push_back(is_wall ? 1 : 0);
  }
};

std::uint32_t lower(std::uint64_t pair) { return static_cast<std::uint32_t>(2 * pair); }
std::uint32_t upper(std::uint64_t pair) { return static_cast<std::uint32_t>(2 * pair + 1); }

std::vector<ContourRole> contour_roles(std::span<const std::optional<std::size_t>> parents,
                                       std::span<const float> areas, bool even_odd) {
  const std::size_t n = parents.size();
  // A parent's absolute area is strictly larger, so the links form a forest.
  std::vector<std::size_t> depth(n, 0);
  std::vector<std::uint8_t> known(n, 0);
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t at = i;
    while (!known[at] && parents[at]) {
      chain.push_back(at);
      at = *parents[at];
    }
    if (!known[at]) {
      known[at] = 1;  // a root
      depth[at] = 0;
    }
    for (std::size_t k = chain.size(); k-- > 0;) {
      depth[chain[k]] = depth[*parents[chain[k]]] + 1;
      known[chain[k]] = 1;
    }
    chain.clear();
  }

  std::vector<std::size_t> by_depth(n);
  std::iota(by_depth.begin(), by_depth.end(), std::size_t{0});
  std::ranges::stable_sort(by_depth, [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
  std::vector<std::int64_t> winding(n, 0);
  std::vector<ContourRole> roles(n, ContourRole::Outer);
  for (const std::size_t i : by_depth) {
    const std::int64_t parent_winding = parents[i] ? winding[*parents[i]] : 0;
    winding[i] = parent_winding + (areas[i] >= 0 ? 1 : -1);
    if (even_odd) {
      roles[i] = depth[i] % 2 == 0 ? ContourRole::Outer : ContourRole::Hole;
    } else if (parent_winding == 0) {
      roles[i] = ContourRole::Outer;
    } else {
      roles[i] = winding[i] == 0 ? ContourRole::Hole : ContourRole::Ignored;
    }
  }
  return roles;
}

// Outlines that meet nowhere, by containment of their first points.
std::vector<SvgRegion> nested_regions(std::span<const SvgPath> contours, std::span<const float> areas, bool even_odd) {
  const std::vector<std::optional<std::size_t>> parents = find_containing_contours(contours, areas);
  const std::vector<ContourRole> roles = contour_roles(parents, areas, even_odd);
  std::vector<SvgRegion> regions;
  std::vector<std::size_t> region_of(contours.size(), 0);
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (roles[i] != ContourRole::Outer) continue;
    SvgPath ring = contours[i];
    if (areas[i] < 0) std::ranges::reverse(ring);
    region_of[i] = regions.size();
    regions.push_back({std::move(ring), {}});
  }
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (roles[i] != ContourRole::Hole) continue;
    std::optional<std::size_t> owner = parents[i];
    while (owner && roles[*owner] != ContourRole::Outer) owner = parents[*owner];
    if (!owner) continue;  // no filled region around it
    SvgPath ring = contours[i];
    if (areas[i] > 0) std::ranges::reverse(ring);
    regions[region_of[*owner]].holes.push_back(std::move(ring));
  }
  return regions;
}

std::vector<SvgRingEntry> ring_entries(const SvgPath& ring, IndexedSolid& solid) {
  std::vector<SvgRingEntry> entries;
  entries.reserve(ring.size());
  for (const Vector2& p : ring) {
    entries.push_back({p, solid.pair_points.size()});
    solid.pair_points.push_back(p);
  }
  return entries;
}

void add_walls(std::span<const SvgRingEntry> ring, IndexedSolid& solid) {
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const std::uint64_t a = ring[i].tag, b = ring[(i + 1) % ring.size()].tag;
    solid.add_face({lower(a), lower(b), upper(b), upper(a)}, true);
  }
}

// A face is drawn as the fan from its first corner, so each cap face is a
// polygon whose fan from one of its corners (its apex, listed first) turns
// the cap's way at every triangle by a sine above this, the ear clipper's
// own least: star-shaped from that corner, convex or not, and covered once.
constexpr double kFanSine = 1e-6;

// Twice the signed area of the triangle a, b, c (counter-clockwise positive).
double twice_signed_area(Vector2 a, Vector2 b, Vector2 c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Whether the triangle apex -> b -> c turns the cap's way by a sine above
// kFanSine.
bool fan_triangle_turns(Vector2 a, Vector2 b, Vector2 c, double turn) {
  const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y;
  const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y;
  const double lengths = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  return turn * (ux * vy - uy * vx) > kFanSine * lengths;
}

// Joined faces up to this many corners may take a new apex (a check of the
// whole fan); larger ones keep the apex of their larger part, whose fan
// needs checking only where the smaller part comes in.
constexpr std::size_t kNewApexCorners = 64;

// The cap's triangles joined into larger faces, each star-shaped from its
// apex: each diagonal the ear clipper cut is taken out again when the fan
// of the two faces beside it, from the apex of either or from an end of the
// diagonal, turns the cap's way at every triangle. Such a fan covers the
// face once, so its corners are distinct. The longest diagonals go first,
// so that the slivers of the clipping (the fans of an arc, a corner cut
// from far away) go into their neighbours and what stays cut is cut short,
// between faces of better shape. An outline that is star-shaped from a
// corner (any convex one) becomes one face.
//
// Notation: corner slot 3t + k is corner k of triangle t; a face is a
// cycle of live slots (next_slot, prev_slot), named by the root of its
// triangles in a union-find. A join keeps the first face's slots at the
// diagonal's ends and drops the second's, so it splices in constant time,
// and checks only the triangles the smaller face brings to the larger's
// fan; the work is near linear in the corners.
std::vector<std::vector<std::uint64_t>> fan_cap_faces(std::span<const std::array<std::uint64_t, 3>> triangles,
                                                      std::span<const Vector2> pair_points) {
  const std::size_t count = triangles.size();
  std::vector<std::vector<std::uint64_t>> faces;
  if (count == 0) return faces;
  double twice_area = 0.0;
  for (const auto& t : triangles)
    twice_area += twice_signed_area(pair_points[t[0]], pair_points[t[1]], pair_points[t[2]]);
  const double turn = twice_area >= 0.0 ? 1.0 : -1.0;
  std::vector<std::uint64_t> tag(3 * count);
  std::vector<std::uint32_t> next_slot(3 * count), prev_slot(3 * count);
  for (std::uint32_t t = 0; t < count; ++t) {
    std::array<std::uint64_t, 3> corners = triangles[t];
    // Every triangle turned the way most of the cap's area turns.
    if (twice_signed_area(pair_points[corners[0]], pair_points[corners[1]], pair_points[corners[2]]) * turn < 0.0) {
      std::swap(corners[1], corners[2]);
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
      tag[3 * t + k] = corners[k];
      next_slot[3 * t + k] = 3 * t + (k + 1) % 3;
      prev_slot[3 * t + k] = 3 * t + (k + 2) % 3;
    }
  }
  std::vector<std::uint32_t> parent(count), size(count, 3), entry(count);
  std::vector<std::uint64_t> apex(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    parent[t] = t;
    entry[t] = 3 * t;
    apex[t] = tag[3 * t];
  }
  const auto root_of = [&](std::uint32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
  };
  // The slot of each directed side.
  std::unordered_map<std::uint64_t, std::uint32_t> side_slot;
  side_slot.reserve(3 * count);
  const auto side_key = [](std::uint64_t u, std::uint64_t v) { return (u << 32) | v; };
  for (std::uint32_t slot = 0; slot < 3 * count; ++slot) side_slot[side_key(tag[slot], tag[next_slot[slot]])] = slot;
  // The diagonals (each once, from the slot met first), longest first, ties
  // in the order cut.
  struct Diagonal {
    std::uint64_t u, v;
    double length_squared;
  };
  std::vector<Diagonal> diagonals;
  for (std::uint32_t slot = 0; slot < 3 * count; ++slot) {
    const std::uint64_t u = tag[slot], v = tag[next_slot[slot]];
    const auto there = side_slot.find(side_key(v, u));
    if (there == side_slot.end() || there->second < slot) continue;
    const double dx = static_cast<double>(pair_points[v].x) - pair_points[u].x;
    const double dy = static_cast<double>(pair_points[v].y) - pair_points[u].y;
    diagonals.push_back({u, v, dx * dx + dy * dy});
  }
  std::ranges::stable_sort(diagonals,
                           [](const Diagonal& a, const Diagonal& b) { return a.length_squared > b.length_squared; });

  // Whether the fan from `from` turns at every triangle it makes with the
  // sides from slot `first` on to slot `last`.
  const auto run_fans = [&](std::uint64_t from, std::uint32_t first, std::uint32_t last) {
    const Vector2 a = pair_points[from];
    for (std::uint32_t slot = first; slot != last; slot = next_slot[slot]) {
      const std::uint64_t b = tag[slot], c = tag[next_slot[slot]];
      if (b == from || c == from) continue;
      if (!fan_triangle_turns(a, pair_points[b], pair_points[c], turn)) return false;
    }
    return true;
  };
  std::vector<std::uint64_t> joined;
  for (const Diagonal& diagonal : diagonals) {
    const std::uint64_t u = diagonal.u, v = diagonal.v;
    const auto here = side_slot.find(side_key(u, v));
    const auto there = side_slot.find(side_key(v, u));
    if (here == side_slot.end() || there == side_slot.end()) continue;
    // The first face runs ... u_p -> v_p ..., the second ... v_q -> u_q ...
    const std::uint32_t u_p = here->second, v_p = next_slot[u_p];
    const std::uint32_t v_q = there->second, u_q = next_slot[v_q];
    const std::uint32_t p = root_of(u_p / 3), q = root_of(v_q / 3);
    if (p == q) continue;
    const bool first_larger = size[p] >= size[q];
    const std::uint32_t larger = first_larger ? p : q, smaller = first_larger ? q : p;
    // The larger face's side x -> y across the diagonal gives way to the
    // smaller face's run x, ..., y (slots run_first to run_last), so the
    // larger face's fan changes only there.
    const std::uint32_t run_first = first_larger ? u_q : v_p, run_last = first_larger ? v_q : u_p;
    std::optional<std::uint64_t> joined_apex;
    if (run_fans(apex[larger], run_first, run_last)) joined_apex = apex[larger];
    const std::uint32_t joined_size = size[p] + size[q] - 2;
    if (!joined_apex && joined_size <= kNewApexCorners) {
      // The joined face whole: the run up to y, then the larger face from y
      // round to x.
      joined.clear();
      for (std::uint32_t slot = run_first; slot != run_last; slot = next_slot[slot]) joined.push_back(tag[slot]);
      const std::uint32_t x_slot = first_larger ? u_p : v_q;
      for (std::uint32_t slot = next_slot[x_slot]; slot != x_slot; slot = next_slot[slot]) joined.push_back(tag[slot]);
      for (const std::uint64_t candidate : {apex[smaller], u, v}) {
        const std::size_t at = static_cast<std::size_t>(std::ranges::find(joined, candidate) - joined.begin());
        bool turns = true;
        for (std::size_t k = 1; k + 1 < joined.size() && turns; ++k) {
          turns = fan_triangle_turns(pair_points[candidate], pair_points[joined[(at + k) % joined.size()]],
                                     pair_points[joined[(at + k + 1) % joined.size()]], turn);
        }
        if (turns) {
          joined_apex = candidate;
          break;
        }
      }
    }
    if (!joined_apex) continue;
    // Splice: ... u_p -> (the second face after u_q ... before v_q) -> v_p ...
    const std::uint32_t after_u = next_slot[u_q], before_v = prev_slot[v_q];
    next_slot[u_p] = after_u;
    prev_slot[after_u] = u_p;
    next_slot[before_v] = v_p;
    prev_slot[v_p] = before_v;
    side_slot.erase(side_key(u, v));
    side_slot.erase(side_key(v, u));
    side_slot[side_key(u, tag[after_u])] = u_p;
    parent[smaller] = larger;
    size[larger] = joined_size;
    apex[larger] = *joined_apex;
    entry[larger] = u_p;
  }
  for (std::uint32_t t = 0; t < count; ++t) {
    if (parent[t] != t) continue;
    std::vector<std::uint64_t> face;
    face.reserve(size[t]);
    std::uint32_t slot = entry[t];
    do {
      face.push_back(tag[slot]);
      slot = next_slot[slot];
    } while (slot != entry[t] && face.size() <= size[t]);
    std::ranges::rotate(face, std::ranges::find(face, apex[t]));
    faces.push_back(std::move(face));
  }
  return faces;
}

bool add_caps(std::vector<SvgRingEntry> outer, std::span<const std::vector<SvgRingEntry>> holes, IndexedSolid& solid) {
  const std::vector<SvgRingEntry> merged = bridge_holes(std::move(outer), holes);
  std::vector<Vector2> points;
  points.reserve(merged.size());
  for (const SvgRingEntry& entry : merged) points.push_back(entry.point);
  const auto triangles = ear_clip_polygon(points);
  if (triangles.empty()) return false;
  std::vector<std::array<std::uint64_t, 3>> tagged;
  tagged.reserve(triangles.size());
  for (const auto& t : triangles) {
    const std::uint64_t a = merged[t[0]].tag, b = merged[t[1]].tag, c = merged[t[2]].tag;
    if (a == b || b == c || a == c) continue;  // both copies of a bridge point
    tagged.push_back({a, b, c});
  }
  for (const auto& face : fan_cap_faces(tagged, solid.pair_points)) {
    for (const std::uint64_t tag : face) solid.corners.push_back(upper(tag));
    solid.face_end.push_back(static_cast<std::uint32_t>(solid.corners.size()));
    solid.wall.push_back(0);
    // The same fan, seen from below.
    solid.corners.push_back(lower(face[0]));
    for (std::size_t i = face.size(); i-- > 1;) solid.corners.push_back(lower(face[i]));
    solid.face_end.push_back(static_cast<std::uint32_t>(solid.corners.size()));
    solid.wall.push_back(0);
  }
  return true;
}

Vector3 vertex_position(const IndexedSolid& solid, std::uint32_t v, float half_depth) {
  const Vector2 p = solid.pair_points[v / 2];
  return {p.x, p.y, v % 2 == 0 ? -half_depth : half_depth};
}

double squared_length(Vector3 a, Vector3 b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
               dz = static_cast<double>(b.z) - a.z;
  return dx * dx + dy * dy + dz * dz;
}

// No face flat or with a coordinate that is not finite (squares compared, so
// no square roots: |n|^2 against kFlatSine^2 times the smallest product of
// two adjacent sides, squared).
bool faces_sound(const IndexedSolid& solid, float half_depth) {
  std::uint32_t begin = 0;
  for (const std::uint32_t end : solid.face_end) {
    const std::uint32_t n = end - begin;
    if (n < 3) return false;
    double nx = 0, ny = 0, nz = 0;
    double smallest_product = INFINITY;
    Vector3 p = vertex_position(solid, solid.corners[end - 1], half_depth);
    double side_in = squared_length(vertex_position(solid, solid.corners[end - 2], half_depth), p);
    for (std::uint32_t k = begin; k < end; ++k) {
      const Vector3 q = vertex_position(solid, solid.corners[k], half_depth);
      nx += (static_cast<double>(p.y) - q.y) * (static_cast<double>(p.z) + q.z);
      ny += (static_cast<double>(p.z) - q.z) * (static_cast<double>(p.x) + q.x);
      nz += (static_cast<double>(p.x) - q.x) * (static_cast<double>(p.y) + q.y);
      const double side_out = squared_length(p, q);
      smallest_product = std::min(smallest_product, side_in * side_out);
      side_in = side_out;
      p = q;
    }
    const double twice_area_squared = nx * nx + ny * ny + nz * nz;
    if (!std::isfinite(twice_area_squared) || !std::isfinite(smallest_product) ||
        !(twice_area_squared > kFlatSine * kFlatSine * smallest_product)) {
      return false;
    }
    begin = end;
  }
  return true;
}

// The edges, as vertex index pairs in order of first appearance (faces in
// order, each face's sides in corner order); nothing unless every side is
// shared by exactly two faces.
std::optional<std::vector<std::array<std::uint32_t, 2>>> shared_edges(const IndexedSolid& solid) {
  // Sides bucketed by their smaller vertex (compressed rows, sides in order
  // within a bucket), so equal sides meet in one small bucket.
  const std::size_t sides = solid.corners.size();
  std::vector<std::uint32_t> side_end(sides);  // the corner each side runs to
  std::uint32_t begin = 0;
  for (const std::uint32_t end : solid.face_end) {
    for (std::uint32_t k = begin; k < end; ++k) side_end[k] = solid.corners[k + 1 == end ? begin : k + 1];
    begin = end;
  }
  const std::size_t vertices = 2 * solid.pair_points.size();
  std::vector<std::uint32_t> start(vertices + 1, 0);
  for (std::size_t k = 0; k < sides; ++k) ++start[std::min(solid.corners[k], side_end[k]) + 1];
  for (std::size_t v = 0; v < vertices; ++v) start[v + 1] += start[v];
  struct Entry {
    std::uint32_t other, side;
  };
  std::vector<Entry> buckets(sides);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < sides; ++k) {
      const std::uint32_t u = solid.corners[k], v = side_end[k];
      buckets[fill[std::min(u, v)]++] = {std::max(u, v), k};
    }
  }
  // Every side must occur exactly twice; the first of each pair starts an edge.
  std::vector<std::uint8_t> first(sides, 0);
  std::size_t edge_count = 0;
  for (std::size_t v = 0; v < vertices; ++v) {
    const auto bucket = std::span(buckets).subspan(start[v], start[v + 1] - start[v]);
    std::ranges::sort(bucket, [](const Entry& a, const Entry& b) {
      return a.other != b.other ? a.other < b.other : a.side < b.side;
    });
    for (std::size_t i = 0; i < bucket.size(); i += 2) {
      if (i + 1 >= bucket.size() || bucket[i + 1].other != bucket[i].other) return std::nullopt;
      if (i + 2 < bucket.size() && bucket[i + 2].other == bucket[i].other) return std::nullopt;
      first[bucket[i].side] = 1;
      ++edge_count;
    }
  }
  std::vector<std::array<std::uint32_t, 2>> edges;
  edges.reserve(edge_count);
  for (std::uint32_t k = 0; k < sides; ++k) {
    if (first[k]) edges.push_back({solid.corners[k], side_end[k]});
  }
  return edges;
}

// The mesh records: fresh ids, vertices in pair order (bottom, then top),
// faces and edges in the order worked out; each edge lists its two vertex
// ids smaller first.
Mesh to_mesh(const IndexedSolid& solid, std::span<const std::array<std::uint32_t, 2>> edges, float half_depth) {
  Mesh mesh;
  mesh.id = new_uuid();
  mesh.vertices.reserve(2 * solid.pair_points.size());
  for (std::uint32_t v = 0; v < 2 * solid.pair_points.size(); ++v) {
    mesh.vertices.push_back({new_uuid(), vertex_position(solid, v, half_depth)});
  }
  mesh.faces.reserve(solid.face_end.size());
  std::uint32_t begin = 0;
  for (std::size_t f = 0; f < solid.face_end.size(); ++f) {
    const std::uint32_t end = solid.face_end[f];
    std::vector<Uuid> ids;
    ids.reserve(end - begin);
    for (std::uint32_t k = begin; k < end; ++k) ids.push_back(mesh.vertices[solid.corners[k]].id);
    // Walls get the quad layout (0,0), (1,0), (1,1), (0,1); caps none.
    mesh.faces.push_back(solid.wall[f] ? new_face(std::move(ids)) : new_face_without_uvs(std::move(ids)));
    begin = end;
  }
  mesh.edges.reserve(edges.size());
  for (const auto& [u, v] : edges) {
    const EdgeKey key = make_edge_key(mesh.vertices[u].id, mesh.vertices[v].id);
    mesh.edges.push_back({new_uuid(), {key.first, key.second}, 0.0f});
  }
  return mesh;
}

// The solid of the regions, checked: nothing when a cap cannot be
// triangulated, a face is flat or not finite, or a side is not shared by
// exactly two faces.
struct CheckedSolid {
  IndexedSolid solid;
  std::vector<std::array<std::uint32_t, 2>> edges;
};
std::optional<CheckedSolid> build_solid(std::span<const SvgRegion> regions, float half_depth) {
  if (regions.empty()) return std::nullopt;
  IndexedSolid solid;
  for (const SvgRegion& region : regions) {
    std::vector<SvgRingEntry> outer = ring_entries(region.outer, solid);
    std::vector<std::vector<SvgRingEntry>> holes;
    holes.reserve(region.holes.size());
    for (const SvgPath& hole : region.holes) holes.push_back(ring_entries(hole, solid));
    add_walls(outer, solid);
    for (const auto& hole : holes) add_walls(hole, solid);
    if (!add_caps(std::move(outer), holes, solid)) return std::nullopt;
  }
  if (2 * solid.pair_points.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  if (!faces_sound(solid, half_depth)) return std::nullopt;
  auto edges = shared_edges(solid);
  if (!edges) return std::nullopt;
  return CheckedSolid{std::move(solid), std::move(*edges)};
}

}  // namespace

std::vector<SvgPath> svg_filled_outlines(std::span<const SvgPath> contours, bool even_odd) {
  std::vector<float> areas;
  areas.reserve(contours.size());
  for (const SvgPath& contour : contours) {
    for (const Vector2& p : contour) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    }
    areas.push_back(svg_path_signed_area(contour));
  }
  const std::vector<SvgRegion> regions = svg_contours_meet(contours) ? SvgFilledArea(contours, even_odd).regions(true)
                                                                     : nested_regions(contours, areas, even_odd);
  std::vector<SvgPath> outlines;
  for (const SvgRegion& region : regions) {
    outlines.push_back(region.outer);
    outlines.insert(outlines.end(), region.holes.begin(), region.holes.end());
  }
  return outlines;
}

std::optional<Mesh> extrude_svg_paths(std::span<const SvgPath> contours, bool even_odd, float depth) {
  std::vector<float> areas;
  areas.reserve(contours.size());
  for (const SvgPath& contour : contours) {
    for (const Vector2& p : contour) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
    areas.push_back(svg_path_signed_area(contour));
    if (!std::isfinite(areas.back())) return std::nullopt;
  }
  const float half_depth = depth / 2.0f;
  if (!std::isfinite(half_depth)) return std::nullopt;

  std::optional<CheckedSolid> built;
  if (!svg_contours_meet(contours)) {
    built = build_solid(nested_regions(contours, areas, even_odd), half_depth);
  } else {
    // Outlines that meet: the fill rule's area itself, its outlines made
    // separate and oriented. Where they meet only within rounding (pieces
    // drawn to one corner that missed it by a float step, curves that
    // touch), the exact outlines hold slivers and pinches no cap can be
    // cut from, so corners that close are made one; should that solid fail
    // (a sliver of a shape losing its last corners), the exact outlines
    // are tried as they are.
    const SvgFilledArea filled(contours, even_odd);
    bool snapped = false;
    built = build_solid(filled.regions(true, &snapped), half_depth);
    if (!built && snapped) built = build_solid(filled.regions(false), half_depth);
  }
  if (!built) return std::nullopt;
  return to_mesh(built->solid, built->edges, half_depth);
}

}  // namespace rulka::format
