#include "rulka/core/bevel/object_bevel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "bevel/unit_size.hpp"
#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/corner_patch.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"

namespace rulka {

IdMap<Vertex> index_vertices_by_id(const std::vector<Vertex>& vertices) {
  IdMap<Vertex> index;
  index.reserve(vertices.size());
  for (const auto& vertex : vertices) index.insert_or_assign(vertex.id, vertex);
  return index;
}

std::vector<Vertex> profile_between_corners(const BevelPositions& positions, const IdMap<Vertex>& input_vertices,
                                            Vector3 axis, std::uint8_t segments, const Uuid& from, const Uuid& to,
                                            const Uuid& corner) {
  return bevel_profile_points({from, positions.at(from)}, {to, positions.at(to)}, input_vertices.at(corner), axis,
                              std::max<std::uint8_t>(segments, 1));
}

namespace {

// Notation: v indexes the input's vertex list (the last entry of an id, as
// the vertex index keeps it), f its face list. Sides and corners live in
// flat arrays indexed by v and by side number; only the tables that turn an
// id or a vertex pair into those numbers are hashed.

// A side record with the vertex numbers of a and b and the positions of
// its inset vertices, which the bands read instead of a positions table.
struct PlacedSide {
  SideRecord record;
  std::uint32_t a_vertex = 0;
  std::uint32_t b_vertex = 0;
  Vector3 a_offset_at{};
  Vector3 b_offset_at{};
};

// One side key's records: the first two in the order met, and how many
// there were (a band needs exactly two, a rim one).
struct SideSlot {
  std::uint32_t uses = 0;
  std::array<PlacedSide, 2> records;
};

// A corner record with its inset vertex's position.
struct PlacedCorner {
  CornerRecord record;
  Vector3 at{};
};

// What one input vertex collects: its profile lists, one per band end, and
// per list the face index of its band's first quad and the quad count
// (quad i holds list sides i and i + 1).
struct VertexEnds {
  std::vector<std::vector<Vertex>> profiles;
  std::vector<std::pair<std::size_t, std::size_t>> band_quads;
  // For each open side at the vertex, the inset vertex its rim quad joins
  // to the vertex itself.
  std::vector<Vertex> rim_insets;
};

// For each corner of one face, the corner whose inset vertex it takes: the
// last occurrence of its vertex, as a map from corner id to inset id would
// give.
std::size_t inset_corner_of(const std::vector<Uuid>& corners, std::size_t i) {
  for (std::size_t j = corners.size(); j-- > i + 1;) {
    if (corners[j] == corners[i]) return j;
  }
  return i;
}

void close_corner_with_fan(BevelGeometry& geometry, std::span<const PlacedCorner> corners,
                           const std::vector<std::vector<Vertex>>& profiles) {
  std::vector<Vertex> points;
  for (const auto& corner : corners) points.push_back({corner.record.inset_vertex, corner.at});
  for (const auto& profile : profiles) {
    for (std::size_t i = 1; i + 1 < profile.size(); ++i) points.push_back(profile[i]);
  }
  const auto ids = order_vertices_by_angle(points);
  if (!ids) return;
  // Every point holds its id's position (the inset corners and the profile
  // points as they were added), so the triangles read them here: by a scan
  // for the usual few points, through an id table for a ring of hundreds
  // (a pole at many segments).
  constexpr std::size_t kScannedPoints = 32;
  std::optional<detail::IdIndexTable> point_index;
  if (points.size() > kScannedPoints) {
    point_index.emplace(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) point_index->assign(points[i].id, static_cast<std::uint32_t>(i));
  }
  const auto position_of = [&](const Uuid& id) {
    if (point_index) return points[point_index->find(id)].position;
    for (const auto& point : points) {
      if (point.id == id) return point.position;
    }
    return Vector3{};  // unreachable: the ordered ids are the points' ids
  };
  const auto& material = corners.front().record.material;
  if (ids->size() == 3) {
    const std::array<Vector3, 3> at{position_of((*ids)[0]), position_of((*ids)[1]), position_of((*ids)[2])};
    add_outward_face(geometry, *ids, at, material);
    return;
  }
  const Vector3 p0 = position_of((*ids)[0]);
  Vector3 pi = position_of((*ids)[1]);
  for (std::size_t i = 1; i + 1 < ids->size(); ++i) {
    const Vector3 pj = position_of((*ids)[i + 1]);
    const Vector3 normal = cross(pi - p0, pj - p0);
    if (0.5f * std::sqrt(dot(normal, normal)) > 1e-6f) {
      const std::array<Vector3, 3> at{p0, pi, pj};
      add_outward_face(geometry, {(*ids)[0], (*ids)[i], (*ids)[i + 1]}, at, material);
    }
    pi = pj;
  }
}

// The hole at a corner is bounded by its band ends (profile lists from one
// inset corner to the next) and, at an open vertex, by the rim sides from
// the vertex to its faces' inset corners. Chained end to end they give the
// hole's rings: one for a manifold vertex, a two-point one when a lone
// face's two rims meet each other. False when the pieces do not chain into
// loops.
struct CornerRing {
  std::vector<Vertex> points;
  // The pieces in ring order, as their point counts: a piece of n points
  // holds n - 1 ring sides.
  std::vector<std::size_t> piece_points;
  bool through_vertex = false;
};

// Working lists of the ring chaining, kept from corner to corner so that a
// mesh of a million corners does not allocate them a million times.
struct RingScratch {
  std::vector<std::array<Vertex, 2>> rims;
  std::vector<std::span<const Vertex>> pieces;
  std::vector<char> used;
  std::vector<CornerRing> rings;  // the first `count` are this corner's
  std::size_t count = 0;
  std::vector<Uuid> grid;
  std::vector<Vector3> grid_points;
};

bool chain_corner_rings(const Vertex& corner, const VertexEnds& ends, RingScratch& scratch) {
  scratch.count = 0;
  scratch.rims.clear();
  for (const auto& inset : ends.rim_insets) scratch.rims.push_back({corner, inset});
  auto& pieces = scratch.pieces;
  pieces.clear();
  for (const auto& profile : ends.profiles) {
    if (profile.size() < 2) return false;
    pieces.emplace_back(profile);
  }
  for (const auto& rim : scratch.rims) pieces.emplace_back(rim);
  scratch.used.assign(pieces.size(), 0);
  // Each end is met by two pieces: a scan beats a table at the usual four,
  // and a pole's hundreds still cost little beside their quads.
  for (std::size_t start = 0; start < pieces.size(); ++start) {
    if (scratch.used[start]) continue;
    scratch.used[start] = 1;
    if (scratch.count == scratch.rings.size()) scratch.rings.emplace_back();
    CornerRing& ring = scratch.rings[scratch.count++];
    ring.points.clear();
    ring.piece_points.clear();
    const auto first_piece = pieces[start];
    const Uuid first = first_piece.front().id;
    ring.points.insert(ring.points.end(), first_piece.begin(), first_piece.end() - 1);
    ring.piece_points.push_back(first_piece.size());
    Uuid end = first_piece.back().id;
    ring.through_vertex = first == corner.id || end == corner.id;
    while (end != first) {
      std::size_t next = pieces.size();
      bool reversed = false;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (scratch.used[k]) continue;
        reversed = pieces[k].back().id == end;
        if (reversed || pieces[k].front().id == end) {
          next = k;
          break;
        }
      }
      if (next == pieces.size()) return false;
      scratch.used[next] = 1;
      const auto piece = pieces[next];
      if (reversed) {
        ring.points.insert(ring.points.end(), piece.rbegin(), piece.rend() - 1);
        end = piece.front().id;
      } else {
        ring.points.insert(ring.points.end(), piece.begin(), piece.end() - 1);
        end = piece.back().id;
      }
      ring.piece_points.push_back(piece.size());
      ring.through_vertex = ring.through_vertex || end == corner.id;
    }
  }
  return true;
}

// The least a band quad or grid cell may measure while the bevel is built:
// one below either stops the build (zero: none does), since the result
// would be refused for it anyway.
struct QuadLimits {
  double area = 0.0;
  float side_squared = 0.0f;
};

bool quad_too_small(const std::array<Vector3, 4>& quad, const QuadLimits& limits) {
  for (std::size_t k = 0; k < 4; ++k) {
    const Vector3 side = quad[(k + 1) % 4] - quad[k];
    if (dot(side, side) < limits.side_squared) return true;
  }
  return fan_area(4, [&](std::size_t k) { return quad[k]; }) < limits.area;
}

// Called with each band quad (false) and grid cell (true) a check-only
// build meets.
using QuadVisit = std::function<void(bool, const std::array<Vector3, 4>&)>;

// The side numbers of every face's corners (corner i's side runs to corner
// i + 1) as the build numbers them when every face is inset, which holds at
// every amount of a trial that is decided: face f's from first[f] on.
struct SideNumbers {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> numbers;
  std::uint32_t count = 0;
};

SideNumbers number_sides(const Mesh& mesh, const detail::IdIndexTable& vertex_index) {
  SideNumbers sides;
  std::size_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  detail::PairIndexTable side_index(corners);
  sides.first.reserve(mesh.faces.size() + 1);
  sides.numbers.reserve(corners);
  sides.first.push_back(0);
  std::vector<std::uint32_t> vertices;
  for (const Face& face : mesh.faces) {
    vertices.clear();
    for (const Uuid& id : face.vertex_ids) vertices.push_back(vertex_index.find(id));
    const bool resolved = std::find(vertices.begin(), vertices.end(), detail::kNoIndex) == vertices.end();
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; resolved && n >= 3 && i < n; ++i) {
      const std::uint32_t side =
          side_index.find_or_insert(detail::PairIndexTable::key(vertices[i], vertices[(i + 1) % n]), sides.count);
      if (side == sides.count) ++sides.count;
      sides.numbers.push_back(side);
    }
    sides.first.push_back(static_cast<std::uint32_t>(sides.numbers.size()));
  }
  return sides;
}

// A trial that builds only what its checks read: band quads and grid cells
// are checked, measured and left out.
struct QuadChecks {
  bool check_only = false;
  const QuadVisit* visit = nullptr;
  const SideNumbers* side_numbers = nullptr;
  // Whether each quad's normal is looked for (a build that only measures
  // does not need it).
  bool normals = true;
  // With ends set, only the band of that side is built, to the end.
  std::array<std::uint32_t, 2> only_side{detail::kNoIndex, detail::kNoIndex};
  // A quad without a normal: the result's own check decides.
  bool undecided = false;

  // Whether a check-only build takes the quad (false when it is too small).
  // As quad_too_small tells, with the area read once for both.
  bool take(bool corner_cell, const std::array<Vector3, 4>& quad, const QuadLimits& limits) {
    float largest = 0.0f;
    float side_squares = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
      const Vector3 side = quad[(k + 1) % 4] - quad[k];
      const float squared = dot(side, side);
      if (squared < limits.side_squared) return false;
      side_squares += squared;
      largest = std::max({largest, std::fabs(quad[k].x), std::fabs(quad[k].y), std::fabs(quad[k].z)});
    }
    const double area = fan_area(4, [&](std::size_t k) { return quad[k]; });
    if (area < limits.area) return false;
    // The normal's floor is never above 1e-12, so a Newell sum longer than
    // 1e-6 passes it. The float rounding of that sum and of the area is
    // below 21 steps of 2^-24 times the largest coordinate times the sides'
    // sum (at most twice the root of their squares): an area past 1e-6 by
    // six times that surely has a normal.
    if (normals) {
      const bool surely = area > 1e-6 + 0x1p-17 * static_cast<double>(largest) * std::sqrt(side_squares);
      if (!surely && !polygon_has_normal_at(4, [&](std::size_t k) { return quad[k]; })) undecided = true;
    }
    if (visit) (*visit)(corner_cell, quad);
    return true;
  }
};

// Four band ends of s segments each: an s x s grid of quads over the Coons
// patch of the four profiles, so the corner stays as round as its bands and
// no cell can fold onto a straight profile (one quad at one segment).
// False, with nothing added, when a cell would be smaller than `limits`
// allow: no later step changes a grid's cells.
bool fill_ring_with_grid(BevelGeometry& geometry, const CornerRing& ring, std::size_t s,
                         const std::optional<Uuid>& material, RingScratch& scratch, const QuadLimits& limits,
                         QuadChecks& checks) {
  const auto& p = ring.points;
  // Ring position of grid point (i, j) on the border: bottom row along the
  // first profile, right column along the second, top row back along the
  // third, left column back along the fourth.
  const auto border = [&](std::size_t i, std::size_t j) -> const Vertex& {
    if (j == 0) return p[i];
    if (i == s) return p[s + j];
    if (j == s) return p[3 * s - i];
    return p[(4 * s - j) % (4 * s)];
  };
  const std::size_t side = s + 1;
  std::vector<Vector3>& points = scratch.grid_points;
  std::vector<Uuid>& grid = scratch.grid;
  points.resize(side * side);
  const auto point = [&](std::size_t i, std::size_t j) -> Vector3& { return points[j * side + i]; };
  const Vector3 c00 = border(0, 0).position;
  const Vector3 c10 = border(s, 0).position;
  const Vector3 c11 = border(s, s).position;
  const Vector3 c01 = border(0, s).position;
  const float n = static_cast<float>(s);
  for (std::size_t j = 0; j <= s; ++j) {
    for (std::size_t i = 0; i <= s; ++i) {
      if (i == 0 || j == 0 || i == s || j == s) {
        point(i, j) = border(i, j).position;
        continue;
      }
      const float u = static_cast<float>(i) / n;
      const float v = static_cast<float>(j) / n;
      const Vector3 ruled = border(i, 0).position * (1.0f - v) + border(i, s).position * v +
                            border(0, j).position * (1.0f - u) + border(s, j).position * u;
      const Vector3 corners =
          c00 * ((1.0f - u) * (1.0f - v)) + c10 * (u * (1.0f - v)) + c11 * (u * v) + c01 * ((1.0f - u) * v);
      point(i, j) = ruled - corners;
    }
  }
  if (checks.check_only) {
    for (std::size_t j = 0; j < s; ++j) {
      for (std::size_t i = 0; i < s; ++i) {
        if (!checks.take(true, {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)}, limits))
          return false;
      }
    }
    return true;
  }
  if (limits.area > 0.0 || limits.side_squared > 0.0f) {
    for (std::size_t j = 0; j < s; ++j) {
      for (std::size_t i = 0; i < s; ++i) {
        const std::array<Vector3, 4> cell{point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
        if (quad_too_small(cell, limits)) return false;
      }
    }
  }
  grid.resize(side * side);
  const auto at = [&](std::size_t i, std::size_t j) -> Uuid& { return grid[j * side + i]; };
  for (std::size_t j = 0; j <= s; ++j) {
    for (std::size_t i = 0; i <= s; ++i) {
      at(i, j) = i == 0 || j == 0 || i == s || j == s ? border(i, j).id : add_vertex_at(geometry, point(i, j)).id;
    }
  }
  for (std::size_t j = 0; j < s; ++j) {
    for (std::size_t i = 0; i < s; ++i) {
      add_face(geometry, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, material);
    }
  }
  return true;
}

// Any other ring: triangles from the corner vertex itself when the ring
// passes through it (an open vertex: no point of the ring lies on a line
// with it and a neighbour), else around a new point at the ring's mean.
// Unlike a fan from one ring point, no triangle can lie along a straight
// profile, so none has to be left out.
void fill_ring_with_fan(BevelGeometry& geometry, const CornerRing& ring, const Uuid& corner,
                        const std::optional<Uuid>& material) {
  const auto& p = ring.points;
  const std::size_t n = p.size();
  if (n < 3) return;
  if (n == 3) {
    add_face(geometry, {p[0].id, p[1].id, p[2].id}, material);
    return;
  }
  // A ring with a side far shorter than the others (the band ends of a
  // very short side) makes needles of some triangles, too thin to have a
  // normal: it is then one face, whose normal its whole area gives.
  const auto whole_ring = [&] {
    std::vector<Uuid> ids;
    ids.reserve(n);
    for (const auto& point : p) ids.push_back(point.id);
    add_face(geometry, std::move(ids), material);
  };
  const auto triangle_sound = [](Vector3 a, Vector3 b, Vector3 c) {
    const std::array<Vector3, 3> at{a, b, c};
    return polygon_has_normal_at(3, [&](std::size_t k) { return at[k]; });
  };
  const bool ring_sound = polygon_has_normal_at(n, [&](std::size_t k) { return p[k].position; });
  if (ring.through_vertex) {
    std::size_t apex = 0;
    while (p[apex].id != corner) ++apex;
    bool sound = true;
    for (std::size_t k = 1; k + 1 < n && sound; ++k) {
      sound = triangle_sound(p[apex].position, p[(apex + k) % n].position, p[(apex + k + 1) % n].position);
    }
    if (!sound && ring_sound) {
      whole_ring();
      return;
    }
    for (std::size_t k = 1; k + 1 < n; ++k) {
      add_face(geometry, {p[apex].id, p[(apex + k) % n].id, p[(apex + k + 1) % n].id}, material);
    }
    return;
  }
  Vector3 sum{};
  for (const auto& point : p) sum += point.position;
  const Vector3 middle = sum / static_cast<float>(n);
  bool sound = true;
  for (std::size_t k = 0; k < n && sound; ++k) sound = triangle_sound(middle, p[k].position, p[(k + 1) % n].position);
  if (!sound && ring_sound) {
    whole_ring();
    return;
  }
  const Uuid centre = add_vertex_at(geometry, middle).id;
  for (std::size_t k = 0; k < n; ++k) add_face(geometry, {centre, p[k].id, p[(k + 1) % n].id}, material);
}

// The most faces, vertices and corners that close one input vertex of
// `corners` face corners: a patch for three faces at two or more segments
// (three more vertices on its arcs and a corner more in the three faces
// beside them at odd counts), a grid for four, and otherwise, or when
// neither fits, a fan over its ring of at most corners x max(s, 2) points
// (band ends of s sides and the open vertex's rims) around one new point.
BevelBound corner_closing_bound(std::uint64_t corners, std::uint64_t s) {
  const std::uint64_t h = (s % 2 == 1 ? s + 1 : s) / 2;
  const std::uint64_t fan = corners * std::max<std::uint64_t>(s, 2) + 2;
  BevelBound bound{fan, 1, 3 * fan, 0};
  if (corners == 3 && s >= 2) {
    bound.faces = std::max(fan, 3 * h * h);
    bound.vertices = 3 + 1 + 3 * (h - 1) + 3 * (h - 1) * (h - 1);
    bound.corners = std::max(3 * fan, 4 * 3 * h * h + 3);
  } else if (corners == 4) {
    bound.faces = std::max(fan, s * s);
    bound.vertices = std::max<std::uint64_t>((s - 1) * (s - 1), 1);
    bound.corners = std::max(3 * fan, 4 * s * s);
  }
  return bound;
}

// Room for the whole result once the sides and corners are known, so that
// the face and vertex lists are neither moved nor first-touched twice while
// they grow. An upper bound: each band end adds segments - 1 profile points
// and each band segments quads, and each corner what closes it.
void reserve_for_object_bevel(BevelGeometry& geometry, std::size_t input_vertices, std::size_t rims, std::size_t bands,
                              const std::vector<std::size_t>& corner_counts, std::uint8_t segments) {
  const std::size_t s = std::max<std::size_t>(segments, 1);
  std::size_t faces = geometry.faces.size() + rims + bands * s;
  std::size_t vertices = geometry.vertices.size() + bands * 2 * (s - 1) + std::min(input_vertices, 2 * rims);
  for (const std::size_t c : corner_counts) {
    const BevelBound corner = corner_closing_bound(c, s);
    faces += corner.faces;
    vertices += corner.vertices;
  }
  geometry.faces.reserve(faces);
  geometry.vertices.reserve(vertices);
}

// What building the faces of a bevel tells beside them.
struct BevelCounts {
  std::size_t inset_faces = 0;   // the first faces; then bands and rims
  std::size_t corner_begin = 0;  // the first corner face
  std::size_t rims = 0;
  // Every face was inset and no side has more than two uses: the result's
  // open sides are then exactly the rims' sides along the input's border.
  bool clean = true;
  // Below this amount no inset corner is held back by its sides or its
  // face's size, so the whole bevel scales with the amount about each input
  // vertex.
  float unlimited_amount = std::numeric_limits<float>::infinity();
  // From this amount on no inset corner moves further: every bevel is the
  // same.
  float saturated_amount = 0.0f;
  // The build stopped at a band quad or grid cell too small to keep; at a
  // band, the vertex numbers of its side.
  bool cut_short = false;
  std::array<std::uint32_t, 2> cut_side{detail::kNoIndex, detail::kNoIndex};
  // A check-only build met a face its checks do not cover: a rim, a corner
  // patch or fan, or a face without a normal.
  bool undecided = false;
  // The result was refused for a new face too small or a side too short.
  bool faces_too_small = false;
};

struct BuiltBevel {
  BevelGeometry geometry;
  BevelCounts counts;
};

// The amounts between which an inset corner of `corners` is held back: a
// corner moves d = the amount but at most 0.45 of either side and 0.85 of
// its distance from the face's mean, and ends at most 0.95 of that distance
// away, which its miter reaches at d / sin(half its angle). Below `unlimited`
// none is held back; from `saturated` on every corner's d is its own limit,
// so the inset no longer depends on the amount (kept a little above the
// largest limit, which the inset reckons from its own mean).
struct InsetLimits {
  float unlimited = std::numeric_limits<float>::infinity();
  float saturated = 0.0f;
};

InsetLimits inset_limits(std::span<const Vector3> corners) {
  Vector3 mean{};
  float reach = 0.0f;
  for (const Vector3& p : corners) {
    mean += p;
    reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  mean = mean / static_cast<float>(corners.size());
  // Beyond the rounding of either mean.
  const float margin = 1e-5f * reach;
  InsetLimits limits;
  const std::size_t n = corners.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 cur = corners[i];
    const Vector3 to_prev = corners[(i + n - 1) % n] - cur;
    const Vector3 to_next = corners[(i + 1) % n] - cur;
    const float lp = length_of(to_prev);
    const float ln = length_of(to_next);
    const float dc = length_of(mean - cur);
    if (!(lp > 0.0f && ln > 0.0f)) return {0.0f, std::numeric_limits<float>::infinity()};
    const float cosine = std::clamp(dot(to_prev, to_next) / (lp * ln), -1.0f, 1.0f);
    const float half_sine = std::sqrt(0.5f * (1.0f - cosine));
    limits.unlimited = std::min({limits.unlimited, 0.45f * lp, 0.45f * ln, 0.85f * dc, 0.95f * dc * half_sine});
    const float held = std::min({0.45f * lp, 0.45f * ln, 0.85f * dc});
    limits.saturated = std::isfinite(held) ? std::max(limits.saturated, held * 1.001f + margin)
                                           : std::numeric_limits<float>::infinity();
  }
  return limits;
}

// Whether a convex polygon's inset turns over at some corner: a corner that
// bends one way about the polygon's normal bends the other way, or not at
// all, once moved.
bool inset_turns_over(std::span<const Vector3> corners, std::span<const Vector3> inset) {
  const std::size_t n = corners.size();
  if (inset.size() != n || n < 3) return false;
  const auto normal = polygon_unit_normal(corners);
  if (!normal) return false;
  const auto bend = [&](std::span<const Vector3> p, std::size_t i) {
    return dot(cross(p[i] - p[(i + n - 1) % n], p[(i + 1) % n] - p[i]), *normal);
  };
  bool turned = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(bend(corners, i) > 0.0f)) return false;
    turned = turned || !(bend(inset, i) > 0.0f);
  }
  return turned;
}

// What the stages of one bevel hand on to each other. Notation as above;
// inset_of[f] holds the inset vertex per corner of face f (empty when the
// face was left out), corner_vertex[f] the v per corner.
struct BevelBuild {
  const Mesh& mesh;
  const detail::IdIndexTable& vertex_index;
  std::uint8_t segments = 1;
  BuiltBevel built;
  std::size_t all_corners = 0;
  std::vector<std::vector<Vertex>> inset_of;
  std::vector<std::vector<std::uint32_t>> corner_vertex;
  // Sides in first-seen order (the edge order).
  std::vector<SideSlot> sides;
  // Corner records grouped by v in the order met: vertex v's run from
  // corner_begin[v] to corner_begin[v + 1].
  std::vector<std::uint32_t> corner_begin;
  std::vector<std::uint32_t> vertex_order;
  std::vector<PlacedCorner> corner_table;
  std::vector<VertexEnds> ends;
  std::vector<bool> boundary;
  QuadLimits limits;
  QuadChecks checks;
  // The faces inset (a check-only build adds none of them).
  std::size_t inset_count = 0;

  // A check-only build stops as soon as it cannot decide.
  bool undecided() const {
    return checks.check_only && checks.only_side[0] == detail::kNoIndex && (built.counts.undecided || checks.undecided);
  }
};

// The inset copy of every face that has one, in face order.
void add_inset_faces(BevelBuild& b, float amount) {
  const Mesh& mesh = b.mesh;
  BevelGeometry& geometry = b.built.geometry;
  for (const Face& face : mesh.faces) b.all_corners += face.vertex_ids.size();
  // Room for the inset faces and their corners; the rest is reserved once
  // the sides are known.
  geometry.vertices.reserve(b.all_corners);
  geometry.faces.reserve(mesh.faces.size());
  b.inset_of.resize(mesh.faces.size());
  b.corner_vertex.resize(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.2f);
    const Face& face = mesh.faces[f];
    std::vector<std::uint32_t> indices;
    indices.reserve(face.vertex_ids.size());
    std::vector<Vector3> corners;
    corners.reserve(face.vertex_ids.size());
    bool resolved = true;
    for (const auto& id : face.vertex_ids) {
      const std::uint32_t v = b.vertex_index.find(id);
      if (v == detail::kNoIndex) {
        resolved = false;
        break;
      }
      indices.push_back(v);
      corners.push_back(mesh.vertices[v].position);
    }
    if (!resolved || corners.size() < 3) {
      b.built.counts.clean = false;
      continue;
    }
    auto inset = inset_polygon_corners(corners, amount, 1);
    if (inset_turns_over(corners, inset)) {
      // Its corners, each held back by its own sides, passed each other: the
      // face insets as far as it can without.
      if (const auto limit = polygon_inset_limit(corners); limit && *limit < amount) {
        inset = inset_polygon_corners(corners, *limit, 1);
        b.built.counts.unlimited_amount = std::min(b.built.counts.unlimited_amount, *limit);
      }
    }
    if (inset.size() != corners.size()) {
      b.built.counts.clean = false;
      continue;
    }
    if (b.checks.check_only && b.checks.normals &&
        !polygon_has_normal_at(inset.size(), [&](std::size_t k) { return inset[k]; }))
      b.built.counts.undecided = true;
    const InsetLimits limits = inset_limits(corners);
    b.built.counts.unlimited_amount = std::min(b.built.counts.unlimited_amount, limits.unlimited);
    b.built.counts.saturated_amount = std::max(b.built.counts.saturated_amount, limits.saturated);
    std::vector<Vertex> made;
    made.reserve(inset.size());
    for (const auto& point : inset) made.push_back(add_vertex_at(geometry, point));
    ++b.inset_count;
    if (!b.checks.check_only) {
      Face copy;
      copy.id = new_uuid();
      copy.vertex_ids.reserve(made.size());
      for (const auto& vertex : made) copy.vertex_ids.push_back(vertex.id);
      copy.material_id = face.material_id;
      copy.uvs = face_corner_uvs(face);
      copy.paint_grid = face.paint_grid;
      geometry.faces.push_back(std::move(copy));
    }
    auto& resolved_inset = b.inset_of[f];
    resolved_inset.reserve(made.size());
    for (std::size_t i = 0; i < made.size(); ++i) resolved_inset.push_back(made[inset_corner_of(face.vertex_ids, i)]);
    b.corner_vertex[f] = std::move(indices);
  }
}

// Sides and corners, in face order then corner order. A side key is the
// unordered pair of its vertex numbers, as an EdgeKey is the unordered pair
// of ids.
void collect_sides_and_corners(BevelBuild& b) {
  const Mesh& mesh = b.mesh;
  const SideNumbers* numbered = b.checks.side_numbers;
  std::optional<detail::PairIndexTable> side_index;
  if (numbered) {
    b.sides.resize(numbered->count);
  } else {
    side_index.emplace(b.all_corners);
    b.sides.reserve(b.all_corners / 2 + 1);
  }
  b.corner_begin.assign(mesh.vertices.size() + 1, 0);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    for (const std::uint32_t v : b.corner_vertex[f]) {
      if (b.corner_begin[v + 1]++ == 0) b.vertex_order.push_back(v);
    }
  }
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) b.corner_begin[v + 1] += b.corner_begin[v];
  b.corner_table.resize(b.corner_begin.back());
  std::vector<std::uint32_t> corner_fill(b.corner_begin.begin(), b.corner_begin.end() - 1);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.2f, 0.3f);
    if (b.inset_of[f].empty()) continue;
    const Face& face = mesh.faces[f];
    const auto& inset = b.inset_of[f];
    const auto& vertices = b.corner_vertex[f];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const std::uint32_t side = numbered
                                     ? numbered->numbers[numbered->first[f] + i]
                                     : side_index->find_or_insert(detail::PairIndexTable::key(vertices[i], vertices[j]),
                                                                  static_cast<std::uint32_t>(b.sides.size()));
      if (side == b.sides.size()) b.sides.emplace_back();
      SideSlot& slot = b.sides[side];
      if (slot.uses < 2) {
        slot.records[slot.uses] = {{face.material_id, face.vertex_ids[i], face.vertex_ids[j], inset[i].id, inset[j].id},
                                   vertices[i],
                                   vertices[j],
                                   inset[i].position,
                                   inset[j].position};
      }
      ++slot.uses;
      b.corner_table[corner_fill[vertices[i]]++] = {{inset[i].id, face.material_id}, inset[i].position};
    }
  }
}

// Counts the rims and tells whether the sides are clean, then reserves room
// for the rest of the result.
void reserve_for_sides_and_corners(BevelBuild& b) {
  std::size_t rims = 0;
  std::size_t bands = 0;
  for (const SideSlot& slot : b.sides) {
    rims += slot.uses == 1 ? 1 : 0;
    bands += slot.uses == 2 ? 1 : 0;
    b.built.counts.clean = b.built.counts.clean && slot.uses <= 2;
  }
  b.built.counts.rims = rims;
  std::vector<std::size_t> corner_counts;
  corner_counts.reserve(b.vertex_order.size());
  for (const auto v : b.vertex_order) corner_counts.push_back(b.corner_begin[v + 1] - b.corner_begin[v]);
  if (!b.checks.check_only)
    reserve_for_object_bevel(b.built.geometry, b.mesh.vertices.size(), rims, bands, corner_counts, b.segments);
}

// The rim quad along an open side.
void add_rim(BevelBuild& b, const PlacedSide& side) {
  const auto& r = side.record;
  b.boundary[side.a_vertex] = true;
  b.boundary[side.b_vertex] = true;
  if (b.checks.check_only) {
    b.built.counts.undecided = true;
  } else {
    add_face(b.built.geometry, {r.a, r.b, r.b_offset, r.a_offset}, r.material);
  }
  b.ends[side.a_vertex].rim_insets.push_back({r.a_offset, side.a_offset_at});
  b.ends[side.b_vertex].rim_insets.push_back({r.b_offset, side.b_offset_at});
}

// Whether a quad of the band between profiles `at_a` and `at_b` (k points
// each) is smaller than the build allows. The middle quad of an odd count
// may yet gain a corner from a patch at a vertex of three faces, so it is
// left to the check of the result there.
bool band_has_too_small_quad(const BevelBuild& b, const PlacedSide& side, const std::vector<Vertex>& at_a,
                             const std::vector<Vertex>& at_b, std::size_t k) {
  const std::size_t s = k > 0 ? k - 1 : 0;
  const auto corners_at = [&](std::uint32_t v) { return b.corner_begin[v + 1] - b.corner_begin[v]; };
  const bool middle_may_grow = s % 2 == 1 && (corners_at(side.a_vertex) == 3 || corners_at(side.b_vertex) == 3);
  for (std::size_t i = 0; i + 1 < k; ++i) {
    if (middle_may_grow && i == (s - 1) / 2) continue;
    const std::array<Vector3, 4> quad{at_a[i].position, at_b[i].position, at_b[i + 1].position, at_a[i + 1].position};
    if (quad_too_small(quad, b.limits)) return true;
  }
  return false;
}

// The band along a side shared by two faces: a profile at each end between
// the two faces' inset corners, and the quads between the profiles.
void add_band(BevelBuild& b, const PlacedSide& first, const PlacedSide& second) {
  BevelGeometry& geometry = b.built.geometry;
  const std::uint8_t profile_segments = std::max<std::uint8_t>(b.segments, 1);
  const bool same_way = second.record.a == first.record.a;
  // Faces wound alike on both sides: the winding repair decides.
  if (same_way && b.checks.check_only) b.built.counts.undecided = true;
  const Vertex other_at_a = same_way ? Vertex{second.record.a_offset, second.a_offset_at}
                                     : Vertex{second.record.b_offset, second.b_offset_at};
  const Vertex other_at_b = same_way ? Vertex{second.record.b_offset, second.b_offset_at}
                                     : Vertex{second.record.a_offset, second.a_offset_at};
  const Vertex& corner_a = b.mesh.vertices[first.a_vertex];
  const Vertex& corner_b = b.mesh.vertices[first.b_vertex];
  const Vector3 axis = corner_b.position - corner_a.position;
  // profile_between_corners, with the inset positions at hand.
  auto at_a =
      bevel_profile_points({first.record.a_offset, first.a_offset_at}, other_at_a, corner_a, axis, profile_segments);
  auto at_b =
      bevel_profile_points({first.record.b_offset, first.b_offset_at}, other_at_b, corner_b, axis, profile_segments);
  const std::size_t k = std::min(at_a.size(), at_b.size());
  if (b.checks.check_only) {
    const std::size_t s = k > 0 ? k - 1 : 0;
    const auto corners_at = [&](std::uint32_t v) { return b.corner_begin[v + 1] - b.corner_begin[v]; };
    // The middle quad of an odd count beside a patch is the patch's to shape
    // and is left to the result's check, as band_has_too_small_quad does.
    const bool middle_may_grow = s % 2 == 1 && (corners_at(first.a_vertex) == 3 || corners_at(first.b_vertex) == 3);
    if (middle_may_grow) b.built.counts.undecided = true;
    for (std::size_t i = 0; i + 1 < k; ++i) {
      if (middle_may_grow && i == (s - 1) / 2) continue;
      if (!b.checks.take(false, {at_a[i].position, at_b[i].position, at_b[i + 1].position, at_a[i + 1].position},
                         b.limits)) {
        b.built.counts.cut_short = true;
        b.built.counts.cut_side = {first.a_vertex, first.b_vertex};
        return;
      }
    }
    b.ends[first.a_vertex].profiles.push_back(std::move(at_a));
    b.ends[first.b_vertex].profiles.push_back(std::move(at_b));
    return;
  }
  for (const auto* profile : {&at_a, &at_b}) {
    for (std::size_t i = 1; i + 1 < profile->size(); ++i) add_vertex(geometry, (*profile)[i]);
  }
  if ((b.limits.area > 0.0 || b.limits.side_squared > 0.0f) && band_has_too_small_quad(b, first, at_a, at_b, k)) {
    b.built.counts.cut_short = true;
    b.built.counts.cut_side = {first.a_vertex, first.b_vertex};
    return;
  }
  const std::pair<std::size_t, std::size_t> quads{geometry.faces.size(), k > 0 ? k - 1 : 0};
  for (std::size_t i = 0; i + 1 < k; ++i) {
    add_face(geometry, {at_a[i].id, at_b[i].id, at_b[i + 1].id, at_a[i + 1].id}, first.record.material);
  }
  b.ends[first.a_vertex].profiles.push_back(std::move(at_a));
  b.ends[first.b_vertex].profiles.push_back(std::move(at_b));
  b.ends[first.a_vertex].band_quads.push_back(quads);
  b.ends[first.b_vertex].band_quads.push_back(quads);
}

// Bands along shared sides, rims along open ones.
void add_bands_and_rims(BevelBuild& b) {
  b.ends.resize(b.mesh.vertices.size());
  b.boundary.assign(b.mesh.vertices.size(), false);
  for (std::size_t s = 0; s < b.sides.size() && !b.built.counts.cut_short && !b.undecided(); ++s) {
    detail::outer_step(s, b.sides.size(), 0.3f, 0.55f);
    const SideSlot& slot = b.sides[s];
    if (b.checks.only_side[0] != detail::kNoIndex) {
      const auto& [x, y] = b.checks.only_side;
      const PlacedSide& side = slot.records[0];
      if (slot.uses == 2 && ((side.a_vertex == x && side.b_vertex == y) || (side.a_vertex == y && side.b_vertex == x)))
        add_band(b, slot.records[0], slot.records[1]);
      continue;
    }
    if (slot.uses == 1) add_rim(b, slot.records[0]);
    if (slot.uses == 2) add_band(b, slot.records[0], slot.records[1]);
  }
}

// Closes the hole at input vertex v: a corner patch where one fits, else
// the rings its band ends and rims chain into, each by a grid or a fan.
void close_corner(BevelBuild& b, std::uint32_t v, RingScratch& scratch) {
  BevelGeometry& geometry = b.built.geometry;
  const std::span<const PlacedCorner> corners(b.corner_table.data() + b.corner_begin[v],
                                              b.corner_begin[v + 1] - b.corner_begin[v]);
  const bool open_vertex = !b.ends[v].rim_insets.empty();
  if (corners.empty()) return;
  const auto& profiles = b.ends[v].profiles;
  const auto& material = corners.front().record.material;
  const auto& band_quads = b.ends[v].band_quads;
  // A check-only build takes only grids.
  if (b.checks.check_only && (open_vertex || corners.size() == 3 || profiles.size() == 3)) {
    b.built.counts.undecided = true;
    return;
  }
  // An arc's middle side (odd segment counts) joins two of its band's own
  // profile points, which no face before that band's quad holds.
  const auto owner_in_band = [&](const Uuid& before, const Uuid& after) -> std::optional<std::size_t> {
    for (std::size_t l = 0; l < profiles.size(); ++l) {
      const auto& list = profiles[l];
      for (std::size_t i = 0; i < band_quads[l].second && i + 1 < list.size(); ++i) {
        const Uuid& x = list[i].id;
        const Uuid& y = list[i + 1].id;
        if ((x == before && y == after) || (x == after && y == before)) return band_quads[l].first + i;
      }
    }
    return first_face_with_side(geometry, before, after);
  };
  if (!open_vertex && corners.size() >= 3) {
    if (build_corner_patch(geometry, b.mesh.vertices[v].position, profiles, material, owner_in_band,
                           /*arcs_hold_positions=*/true))
      return;
    // One segment on three faces: the three inset corners are the hole.
    if (std::max<std::uint8_t>(b.segments, 1) == 1 && corners.size() == 3) {
      close_corner_with_fan(geometry, corners, profiles);
      return;
    }
  }
  if (!chain_corner_rings(b.mesh.vertices[v], b.ends[v], scratch)) {
    if (b.checks.check_only) {
      b.built.counts.undecided = true;
      return;
    }
    if (corners.size() >= 3) close_corner_with_fan(geometry, corners, profiles);
    return;
  }
  for (std::size_t r = 0; r < scratch.count; ++r) {
    const CornerRing& ring = scratch.rings[r];
    const auto& pieces = ring.piece_points;
    const bool four_equal = !ring.through_vertex && pieces.size() == 4 && pieces[0] >= 2 &&
                            std::all_of(pieces.begin(), pieces.end(), [&](std::size_t k) { return k == pieces[0]; });
    if (four_equal) {
      if (!fill_ring_with_grid(geometry, ring, pieces[0] - 1, material, scratch, b.limits, b.checks)) {
        b.built.counts.cut_short = true;
        return;
      }
    } else if (b.checks.check_only) {
      b.built.counts.undecided = true;
    } else {
      fill_ring_with_fan(geometry, ring, b.mesh.vertices[v].id, material);
    }
  }
}

void close_corners(BevelBuild& b) {
  b.built.counts.corner_begin = b.built.geometry.faces.size();
  if (b.checks.only_side[0] != detail::kNoIndex) return;
  RingScratch scratch;
  for (std::size_t c = 0; c < b.vertex_order.size() && !b.built.counts.cut_short && !b.undecided(); ++c) {
    detail::outer_step(c, b.vertex_order.size(), 0.55f, 0.8f);
    close_corner(b, b.vertex_order[c], scratch);
  }
}

// The inset faces, bands, rims and corners of the bevel, and the input's
// border vertices; nothing when no face could be inset.
// With `limits`, the build stops (cut short) at the first band quad or grid
// cell smaller than they allow. With `checks` check-only, no band quad, grid
// cell or border vertex is added.
std::optional<BuiltBevel> build_object_bevel(const Mesh& mesh, const detail::IdIndexTable& vertex_index, float amount,
                                             std::uint8_t segments, const QuadLimits& limits = {},
                                             const QuadChecks& checks = {}) {
  BevelBuild b{.mesh = mesh,
               .vertex_index = vertex_index,
               .segments = segments,
               .built = {.geometry = new_bevel_geometry(mesh, false), .counts = {}},
               .all_corners = 0,
               .inset_of = {},
               .corner_vertex = {},
               .sides = {},
               .corner_begin = {},
               .vertex_order = {},
               .corner_table = {},
               .ends = {},
               .boundary = {},
               .limits = limits,
               .checks = checks};
  // Every position this run needs travels with its id, so no table is kept.
  b.built.geometry.track_positions = false;
  // Progress: inset faces to 0.2, sides to 0.3, bands to 0.55, corners to
  // 0.8, the winding repair and the check to 0.9, the result's ids to 1.
  add_inset_faces(b, amount);
  if (b.inset_count == 0) return std::nullopt;
  b.built.counts.inset_faces = b.inset_count;
  collect_sides_and_corners(b);
  reserve_for_sides_and_corners(b);
  add_bands_and_rims(b);
  close_corners(b);
  b.built.counts.undecided = b.built.counts.undecided || b.checks.undecided;
  if (b.built.counts.cut_short || b.checks.check_only) return std::move(b.built);
  for (const auto& vertex : mesh.vertices) {
    if (b.boundary[vertex_index.find(vertex.id)]) add_vertex(b.built.geometry, vertex);
  }
  return std::move(b.built);
}

// The shortest side a result may have: 1/20000 of the mesh's size, at its
// unit size no shorter than the distance within which the program merges
// points, or a twentieth of the mesh's own shortest side when that is less
// (an inset corner keeps a tenth of a short side, and a short side the
// input holds is not the bevel's to refuse); and 2^-20 of the mesh's largest coordinate, 8
// to 16 steps of a 32-bit float there, below which the rounding of
// positions bends and folds the small faces.
float shortest_sound_side(const Mesh& mesh, float size, float shortest) {
  float largest = 0.0f;
  for (const Vertex& vertex : mesh.vertices) {
    largest =
        std::max({largest, std::fabs(vertex.position.x), std::fabs(vertex.position.y), std::fabs(vertex.position.z)});
  }
  return std::max(std::min(size * 5e-5f, 0.05f * shortest), largest * 0x1p-20f);
}

// The least measures a new face of the result may have: its shortest side
// and its area; and the area below which a result that does not close
// tells of faces too small for the mesh's size.
struct SoundFaces {
  float shortest_side = 0.0f;
  double smallest_area = 0.0;
  double small_for_size = 0.0;
};

// 1/4000000 of the square of the mesh's size, or of 64 times its shortest
// side when that is less: at its unit size at least the program's area
// tolerance for a sliver (twice what a face of its size needs for a
// normal), and in step with the size, so that the bevel is refused alike at
// every scale. A fine mesh's new faces are small for its size but not for
// its sides: a small face that is no sliver has a normal.
SoundFaces sound_faces(const Mesh& mesh, const detail::IdIndexTable& vertex_index, float size) {
  float shortest = std::numeric_limits<float>::infinity();
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t a = vertex_index.find(face.vertex_ids[k]);
      const std::uint32_t b = vertex_index.find(face.vertex_ids[k + 1 == n ? 0 : k + 1]);
      if (a == detail::kNoIndex || b == detail::kNoIndex) continue;
      const float side = length_of(mesh.vertices[b].position - mesh.vertices[a].position);
      if (side > 0.0f) shortest = std::min(shortest, side);
    }
  }
  const double reach = std::min(size, 64.0f * shortest);
  return {shortest_sound_side(mesh, size, shortest), 2.5e-7 * reach * reach, 2.5e-7 * static_cast<double>(size) * size};
}

// The size the tolerances are set by: the span of the smallest piece of the
// mesh (faces joined through shared vertices) that has any extent, so that
// a row of small parts bevels as each part alone does; the whole mesh's
// span when it is one piece.
float bevel_piece_size(const Mesh& mesh, const detail::IdIndexTable& vertex_index) {
  std::vector<std::uint32_t> parent(mesh.vertices.size());
  for (std::uint32_t v = 0; v < parent.size(); ++v) parent[v] = v;
  const auto root = [&](std::uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::vector<char> used(mesh.vertices.size(), 0);
  for (const Face& face : mesh.faces) {
    std::uint32_t first = detail::kNoIndex;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t v = vertex_index.find(id);
      if (v == detail::kNoIndex) continue;
      used[v] = 1;
      if (first == detail::kNoIndex) {
        first = v;
      } else {
        parent[root(v)] = root(first);
      }
    }
  }
  // Each piece's number, by its root.
  std::vector<std::uint32_t> piece_of(mesh.vertices.size(), detail::kNoIndex);
  std::size_t pieces = 0;
  for (std::uint32_t v = 0; v < parent.size(); ++v) {
    if (used[v] && piece_of[root(v)] == detail::kNoIndex) piece_of[root(v)] = static_cast<std::uint32_t>(pieces++);
  }
  const float whole = detail::bevel_span_size(mesh);
  if (pieces <= 1) return whole;
  for (std::uint32_t v = 0; v < parent.size(); ++v) {
    if (used[v]) piece_of[v] = piece_of[root(v)];
  }
  float smallest = whole;
  for (const float size : detail::bevel_piece_spans(mesh, vertex_index, piece_of, pieces)) {
    if (size > 0.0f) smallest = std::min(smallest, size);
  }
  return smallest;
}

// Calls `visit(f, shortest side, area)` for every face of the geometry from
// `first` on; false when a face names a vertex it lacks.
template <class Visit>
bool measure_faces(const BevelGeometry& geometry, std::size_t first, Visit&& visit) {
  detail::IdIndexTable position_index(geometry.vertices.size());
  for (std::size_t i = 0; i < geometry.vertices.size(); ++i) {
    position_index.assign(geometry.vertices[i].id, static_cast<std::uint32_t>(i));
  }
  std::vector<Vector3> at;
  for (std::size_t f = first; f < geometry.faces.size(); ++f) {
    at.clear();
    for (const Uuid& id : geometry.faces[f].vertex_ids) {
      const std::uint32_t i = position_index.find(id);
      if (i == detail::kNoIndex) return false;
      at.push_back(geometry.vertices[i].position);
    }
    double side = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < at.size(); ++k) {
      side = std::min(side, static_cast<double>(length_of(at[(k + 1) % at.size()] - at[k])));
    }
    visit(f, side, fan_area(at.size(), [&](std::size_t k) { return at[k]; }));
  }
  return true;
}

// The bevel with `amount`, kept only when it is sound: every face has a
// normal, no side is shorter and no new face smaller than `sound_limits`
// allows, and when the input was clean its open sides are exactly the rims'
// (none for a closed input). A `trial` only tells whether it is sound: its
// result faces are left empty.
std::optional<BevelResult> bevel_object_at(const Mesh& mesh, const detail::IdIndexTable& vertex_index, float amount,
                                           std::uint8_t segments, const SoundFaces& sound_limits, BevelCounts* counts,
                                           bool trial = false) {
  std::optional<BuiltBevel> built =
      build_object_bevel(mesh, vertex_index, amount, segments,
                         {sound_limits.smallest_area, sound_limits.shortest_side * sound_limits.shortest_side});
  if (!built) return std::nullopt;
  if (counts) *counts = built->counts;
  const auto too_small = [&] {
    if (counts) counts->faces_too_small = true;
    return std::nullopt;
  };
  if (built->counts.cut_short) return too_small();
  BevelGeometry& geometry = built->geometry;
  BevelResult result;
  // Only the id and the edges carry over (edge regeneration keeps the ids of
  // edges that survive); vertices and faces are the new ones.
  result.mesh.id = mesh.id;
  result.mesh.edges = mesh.edges;
  result.mesh.vertices = std::move(geometry.vertices);
  result.mesh.faces = std::move(geometry.faces);
  // Winding repair regenerates the edges on the sides it numbers, and tells
  // on the same numbering whether the result is sound and where it is open:
  // a corner the fan cannot close or a face left out for want of a normal
  // would leave a hole in a solid.
  detail::stage_step(0.8f);
  bool sound = false;
  // The repair measures the new faces on its numbering, before it turns any.
  WindingSides sides;
  sides.measured_from = built->counts.inset_faces;
  orient_winding_and_sync_edges(result.mesh, &sound, &sides);
  if (!sound || result.mesh.faces.empty()) {
    return sides.smallest_area < sound_limits.small_for_size ? too_small() : std::nullopt;
  }
  if (!(sides.smallest_area >= sound_limits.smallest_area)) return too_small();
  if (built->counts.clean && (sides.open != built->counts.rims || sides.crowded != 0)) return std::nullopt;
  if (!(sides.shortest_squared >= sound_limits.shortest_side * sound_limits.shortest_side)) return too_small();
  if (trial) return result;
  // The faces' ids only now: a cancel during the repair need not first free
  // a set of millions of them.
  detail::stage_step(0.9f);
  result.result_faces.reserve(result.mesh.faces.size());
  for (std::size_t f = 0; f < result.mesh.faces.size(); ++f) {
    detail::outer_step(f, result.mesh.faces.size(), 0.9f, 1.0f);
    result.result_faces.insert(result.mesh.faces[f].id);
  }
  return result;
}

// Up to two significant digits, rounded up: 0.01234 gives 0.013, and the
// float nearest 0.012 stays 0.012.
float round_up_to_two_digits(float value) {
  const double exact = value;
  const int exponent = static_cast<int>(std::floor(std::log10(exact))) - 1;
  const double digits = std::ceil(exact / std::pow(10.0, exponent) * (1.0 - 1e-6));
  char text[32];
  std::snprintf(text, sizeof text, "%.0fe%d", digits, exponent);
  const auto rounded = static_cast<float>(std::strtod(text, nullptr));
  // The float nearest the decimal may lie just below the value.
  return rounded >= value ? rounded : std::nextafter(rounded, std::numeric_limits<float>::infinity());
}

// The next amount of two significant digits above `value`.
float next_two_digit_amount(float value) {
  const float up = round_up_to_two_digits(value);
  return up > value ? up : round_up_to_two_digits(std::nextafter(value, std::numeric_limits<float>::infinity()));
}

// The float nearest the decimal of up to two significant digits at or
// below `value`: 0.01299 gives 0.012, and the float nearest 0.021 stays so
// even when it lies just above the decimal.
float round_down_to_two_digits(float value) {
  const double exact = value;
  const int exponent = static_cast<int>(std::floor(std::log10(exact))) - 1;
  const double digits = std::floor(exact / std::pow(10.0, exponent) * (1.0 + 1e-6));
  char text[32];
  std::snprintf(text, sizeof text, "%.0fe%d", digits, exponent);
  return static_cast<float>(std::strtod(text, nullptr));
}

// The float nearest the decimal of two significant digits one step above
// the decimal nearest `value`: 0.021 gives 0.022, 0.099 gives 0.1.
float two_digits_above(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", static_cast<double>(value));
  const double decimal = std::strtod(text, nullptr);
  int exponent = static_cast<int>(std::floor(std::log10(decimal) + 1e-9)) - 1;
  long digits = std::lround(decimal / std::pow(10.0, exponent)) + 1;
  if (digits >= 100) {
    digits /= 10;
    ++exponent;
  }
  std::snprintf(text, sizeof text, "%lde%d", digits, exponent);
  return static_cast<float>(std::strtod(text, nullptr));
}

// The faces of a mesh at either end of one side, with their vertices, in
// the mesh's order, and the side's ends among them: the side's band is
// built there from the same insets and profiles (its two faces come in the
// same order, its ends have the same faces), so its quads are the mesh's
// own. Where one is too small, the bevel of the whole mesh stops there too.
struct BandWitness {
  Mesh mesh;
  detail::IdIndexTable vertex_index{0};
  std::array<std::uint32_t, 2> side{};
};

std::optional<BandWitness> band_witness(const Mesh& mesh, const detail::IdIndexTable& vertex_index,
                                        std::array<std::uint32_t, 2> side) {
  BandWitness witness;
  std::vector<std::uint32_t> used;
  for (const Face& face : mesh.faces) {
    const auto at_end = [&](const Uuid& id) {
      const std::uint32_t v = vertex_index.find(id);
      return v == side[0] || v == side[1];
    };
    if (std::none_of(face.vertex_ids.begin(), face.vertex_ids.end(), at_end)) continue;
    witness.mesh.faces.push_back(face);
    for (const Uuid& id : face.vertex_ids) used.push_back(vertex_index.find(id));
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  witness.vertex_index = detail::IdIndexTable(used.size());
  for (const std::uint32_t v : used) {
    if (v == detail::kNoIndex) return std::nullopt;
    const auto at = static_cast<std::uint32_t>(witness.mesh.vertices.size());
    for (std::size_t e = 0; e < 2; ++e) witness.side[e] = v == side[e] ? at : witness.side[e];
    witness.vertex_index.assign(mesh.vertices[v].id, at);
    witness.mesh.vertices.push_back(mesh.vertices[v]);
  }
  return witness;
}

// Whether the witness's band has a quad too small at `amount`: then the
// bevel of the whole mesh is refused.
bool band_too_small(const BandWitness& witness, float amount, std::uint8_t segments, const QuadLimits& limits) {
  const auto built = build_object_bevel(witness.mesh, witness.vertex_index, amount, segments, limits,
                                        {.check_only = true, .only_side = witness.side});
  return built && built->counts.cut_short;
}

// Whether the bevel with `amount` is sound, told without building its result
// when every corner closes by a grid and every band joins faces wound the
// opposite ways (nothing when another face comes in). That result holds only
// the inset faces, band quads and grid cells, joined alike at every amount,
// and the check-only build reads each of them as the result's check would:
// each face's normal, and each quad's sides and area in its own corner order.
std::optional<bool> grid_bevel_serves(const Mesh& mesh, const detail::IdIndexTable& vertex_index, float amount,
                                      std::uint8_t segments, const QuadLimits& limits, const SideNumbers& sides,
                                      BevelCounts& counts) {
  const auto built = build_object_bevel(mesh, vertex_index, amount, segments, limits,
                                        {.check_only = true, .visit = nullptr, .side_numbers = &sides});
  if (!built) return std::nullopt;
  counts = built->counts;
  if (built->counts.cut_short) return false;
  if (built->counts.undecided || !built->counts.clean) return std::nullopt;
  return true;
}

// The amount `serves` takes, in the model's units, and what the probe below
// the largest amount that no corner holds back tells: the amount at which
// every new face, scaled with the amount, reaches the sound side and area.
struct AmountSearch {
  std::function<bool(float)> serves;
  float given = 0.0f;
  float estimate = 0.0f;
};

// The smallest amount of two significant digits above the one given with
// which the bevel is sound: from `first`, `growth` times more each time, up
// to four bevels, and then the amounts between one that fails and one that
// serves halved until no amount of two digits lies between them.
std::optional<float> smallest_serving_amount(const AmountSearch& search, float first, float growth) {
  float fails = search.given;
  float works = round_up_to_two_digits(first);
  bool found = false;
  for (int attempt = 0; attempt < 4 && std::isfinite(works); ++attempt) {
    const ProgressStage stage(0.92f + 0.02f * static_cast<float>(attempt), 0.94f + 0.02f * static_cast<float>(attempt));
    if (search.serves(works)) {
      found = true;
      break;
    }
    fails = works;
    works = round_up_to_two_digits(works * growth);
  }
  if (!found) return std::nullopt;
  for (int step = 0; step < 10; ++step) {
    const float next = next_two_digit_amount(fails);
    if (!(next < works)) break;
    float middle = round_up_to_two_digits(0.5f * (fails + works));
    if (!(middle < works)) middle = next;
    (search.serves(middle) ? works : fails) = middle;
  }
  return works;
}

// The largest amount of two significant digits below the one given with
// which the bevel is sound, when at the one given the faces should be large
// enough but the sides that hold corners back squeeze some: a serving
// amount halving down from the one given to the estimate (a bevel refused
// for a squeezed face stops early), then the halving as above.
std::optional<float> largest_serving_amount(const AmountSearch& search) {
  const float low = round_down_to_two_digits(round_up_to_two_digits(search.estimate));
  if (!(low < search.given)) return std::nullopt;
  float works = 0.0f;
  float fails = search.given;
  for (int attempt = 0; attempt < 16 && !(works > 0.0f); ++attempt) {
    const ProgressStage stage(0.92f, 0.96f);
    const float candidate = std::max(low, round_down_to_two_digits(0.5f * fails));
    if (!(candidate < fails)) break;
    (search.serves(candidate) ? works : fails) = candidate;
    if (candidate == low) break;
  }
  if (!(works > 0.0f)) return std::nullopt;
  for (int step = 0; step < 10; ++step) {
    const float next = two_digits_above(works);
    if (!(next < fails)) break;
    float middle = round_down_to_two_digits(0.5f * (works + fails));
    if (!(middle > works)) middle = next;
    (search.serves(middle) ? works : fails) = middle;
  }
  return works;
}

// Why the bevel with `amount` at the mesh's unit size, `unit` times the
// model's, was refused, in the model's units. Below the largest amount that
// no corner holds back, every new face of the bevel is its shape at that
// amount scaled about its input vertex: its short sides and a corner face's
// area grow with the amount (a corner face's area with its square, a
// band's or rim's in step), so one bevel there tells the amount from which
// every new face is large enough. Above the amount given, that is the
// smallest to look for; at or below it, what failed is the squeeze of the
// narrow faces, and the largest below the amount given is looked for.
void explain_refusal(const Mesh& mesh, const detail::IdIndexTable& vertex_index, float amount, std::uint8_t segments,
                     const SoundFaces& sound_limits, const BevelCounts& counts, float unit, BevelRefusal& why) {
  why.faces_too_small = counts.faces_too_small;
  // From the saturated amount on every bevel is the same, so one of them
  // tells for all: the amount given, when it is among them.
  std::optional<bool> saturated_serves;
  if (amount >= counts.saturated_amount) saturated_serves = false;
  // Whether the bevels are told by check-only builds, until one meets a face
  // they do not cover.
  bool grids = true;
  const QuadLimits limits{sound_limits.smallest_area, sound_limits.shortest_side * sound_limits.shortest_side};
  // Numbered once the bevels are seen to be told by check-only builds.
  SideNumbers side_numbers;
  // The bands that stopped a bevel: one of them too small tells at once.
  std::vector<BandWitness> witnesses;
  const auto keep_witness = [&](const BevelCounts& stopped) {
    constexpr std::size_t kMostWitnesses = 8;
    if (!stopped.cut_short || stopped.cut_side[0] == detail::kNoIndex || witnesses.size() >= kMostWitnesses) return;
    if (auto witness = band_witness(mesh, vertex_index, stopped.cut_side)) witnesses.push_back(std::move(*witness));
  };
  keep_witness(counts);
  AmountSearch search{
      .serves =
          [&](float model_amount) {
            const float at_unit = model_amount * unit;
            const bool saturated = at_unit >= counts.saturated_amount;
            if (saturated && saturated_serves) return *saturated_serves;
            std::optional<bool> sound;
            for (const BandWitness& witness : witnesses) {
              if (!sound && band_too_small(witness, at_unit, segments, limits)) sound = false;
            }
            BevelCounts tried;
            if (!sound && grids && side_numbers.first.empty()) side_numbers = number_sides(mesh, vertex_index);
            if (!sound && grids) {
              sound = grid_bevel_serves(mesh, vertex_index, at_unit, segments, limits, side_numbers, tried);
              grids = sound.has_value();
            }
            if (!sound)
              sound = bevel_object_at(mesh, vertex_index, at_unit, segments, sound_limits, &tried, true).has_value();
            keep_witness(tried);
            if (saturated) saturated_serves = *sound;
            return *sound;
          },
      .given = amount / unit,
      .estimate = 0.0f};
  const float probe = 0.5f * counts.unlimited_amount;
  const auto estimate_from = [&](double scale) {
    if (scale > 0.0 && std::isfinite(scale)) search.estimate = static_cast<float>(probe * scale / unit);
  };
  if (probe > 0.0f && std::isfinite(probe) && grids) {
    // The measures of measure_faces below, of the same quads.
    double scale = 0.0;
    bool measured = true;
    const QuadVisit visit = [&](bool corner_cell, const std::array<Vector3, 4>& quad) {
      double side = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < 4; ++k)
        side = std::min(side, static_cast<double>(length_of(quad[(k + 1) % 4] - quad[k])));
      const double area = fan_area(4, [&](std::size_t k) { return quad[k]; });
      if (!(side > 0.0) || !(area > 0.0)) measured = false;
      const double by_area =
          corner_cell ? std::sqrt(sound_limits.smallest_area / area) : sound_limits.smallest_area / area;
      scale = std::max({scale, sound_limits.shortest_side / side, by_area});
    };
    const ProgressStage stage(0.9f, 0.92f);
    const auto built =
        build_object_bevel(mesh, vertex_index, probe, segments, {},
                           {.check_only = true, .visit = &visit, .side_numbers = nullptr, .normals = false});
    grids = built && !built->counts.undecided && built->counts.clean && !built->counts.cut_short;
    if (grids && measured) estimate_from(scale);
  }
  if (probe > 0.0f && std::isfinite(probe) && !grids) {
    std::optional<BuiltBevel> built;
    {
      const ProgressStage stage(0.9f, 0.92f);
      built = build_object_bevel(mesh, vertex_index, probe, segments);
    }
    double scale = 0.0;
    bool measured = built.has_value();
    measured = measured &&
               measure_faces(built->geometry, built->counts.inset_faces, [&](std::size_t f, double side, double area) {
                 if (!(side > 0.0) || !(area > 0.0)) measured = false;
                 const double by_area = f < built->counts.corner_begin ? sound_limits.smallest_area / area
                                                                       : std::sqrt(sound_limits.smallest_area / area);
                 scale = std::max({scale, sound_limits.shortest_side / side, by_area});
               });
    if (measured) estimate_from(scale);
  }
  // From the estimate the rounding of positions is in the way a quarter
  // more each time. Faces squeezed at the amount given may open up again
  // further on, where more corners are held back: that is looked for in
  // steps of two.
  if (search.estimate > search.given) {
    if (const auto smallest = smallest_serving_amount(search, search.estimate, 1.25f)) why.smallest_amount = *smallest;
  } else if (counts.faces_too_small) {
    const auto largest = search.estimate > 0.0f ? largest_serving_amount(search) : std::nullopt;
    if (largest) {
      why.largest_amount = *largest;
    } else if (const auto smallest = smallest_serving_amount(search, 2.0f * search.given, 2.0f)) {
      why.smallest_amount = *smallest;
    }
  }
  // At one segment fewer cannot help: the sides themselves are too short.
  if (why.smallest_amount > 0.0f || why.largest_amount > 0.0f || segments <= 1) why.faces_too_small = false;
}

// The object bevel of a mesh at its unit size, `unit` times the model's
// size; amounts named are in the model's units.
std::optional<BevelResult> bevel_object_at_unit_size(const Mesh& mesh, float amount, std::uint8_t segments, float unit,
                                                     BevelRefusal* why) {
  // The vertex index: id -> v, a later duplicate replacing an earlier one.
  detail::IdIndexTable vertex_index(mesh.vertices.size());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    vertex_index.assign(mesh.vertices[v].id, static_cast<std::uint32_t>(v));
  }
  // A mesh of several pieces is bevelled with its smallest piece at the unit
  // size, again scaled by a power of two.
  const float piece_size = bevel_piece_size(mesh, vertex_index);
  if (const float factor = detail::bevel_unit_factor_for(piece_size); factor != 1.0f) {
    auto result = bevel_object_at_unit_size(detail::scaled_bevel_input(mesh, factor), amount * factor, segments,
                                            unit * factor, why);
    if (result) {
      for (Vertex& vertex : result->mesh.vertices) vertex.position = vertex.position * (1.0f / factor);
    }
    return result;
  }
  const SoundFaces sound_limits = sound_faces(mesh, vertex_index, piece_size);
  BevelCounts counts;
  auto result = bevel_object_at(mesh, vertex_index, amount, segments, sound_limits, &counts);
  if (result || !why || counts.inset_faces == 0) return result;
  explain_refusal(mesh, vertex_index, amount, segments, sound_limits, counts, unit, *why);
  return std::nullopt;
}

}  // namespace

std::optional<BevelResult> bevel_object(const Mesh& mesh, float amount, std::uint8_t segments, BevelRefusal* why) {
  if (!std::isfinite(amount) || !(amount > 0.0f) || mesh.vertices.empty() || mesh.faces.empty()) return std::nullopt;
  const float unit = detail::bevel_unit_factor(mesh);
  return detail::bevel_at_unit_size(mesh, amount, [&](const Mesh& at_unit, float unit_amount) {
    return bevel_object_at_unit_size(at_unit, unit_amount, segments, unit, why);
  });
}

BevelBound object_bevel_bound(const Mesh& mesh, std::uint8_t segments) {
  const std::uint64_t s = std::max<std::uint8_t>(segments, 1);
  detail::IdIndexTable vertex_index(mesh.vertices.size());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    vertex_index.assign(mesh.vertices[v].id, static_cast<std::uint32_t>(v));
  }
  std::vector<std::uint32_t> corners_at(mesh.vertices.size(), 0);
  std::uint64_t corners = 0;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 3) continue;
    corners += face.vertex_ids.size();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t v = vertex_index.find(id);
      if (v != detail::kNoIndex) ++corners_at[v];
    }
  }
  // Every face corner's side is half a band's (s quads and 2 (s - 1) profile
  // points) or a whole rim's (one quad and its vertex).
  const std::uint64_t sides = (std::max<std::uint64_t>(s, 2) * corners + 1) / 2;
  BevelBound bound{mesh.faces.size() + sides, corners + corners * (s - 1) + mesh.vertices.size(), corners + 4 * sides,
                   0};
  for (const std::uint32_t c : corners_at) {
    if (c == 0) continue;
    const BevelBound corner = corner_closing_bound(c, s);
    bound.faces += corner.faces;
    bound.vertices += corner.vertices;
    bound.corners += corner.corners;
  }
  // The result's sides pair up but along the input's border, whose sides
  // are the edges with one face: 2 x edges - corners when every edge has at
  // most two.
  const std::uint64_t edges = mesh.edges.size();
  const std::uint64_t open = 2 * edges > corners ? std::min(2 * edges - corners, corners) : 0;
  bound.edges = (bound.corners + open) / 2 + open;
  return bound;
}

}  // namespace rulka
