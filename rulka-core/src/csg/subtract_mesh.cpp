// Mesh subtraction without a global intersection structure. Notation: n a
// face normal, V and H signed distances of a cutter corner and the next one
// from the face plane; crossings are found where V H < 0.
#include "rulka/core/csg/subtract_mesh.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "csg/box_grid.hpp"
#include "csg/mesh_volume.hpp"
#include "csg/plane_cone_tree.hpp"
#include "csg/result_check.hpp"
#include "csg/subtract_queries.hpp"
#include "csg/t_junctions.hpp"
#include "mesh/edge_key_table.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_planes.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/remove_faces.hpp"

namespace rulka {

namespace csg_detail {

namespace {

// The longest side of the polygon.
float longest_side(std::span<const Vector3> p) {
  float longest = 0;
  for (std::size_t i = 0; i < p.size(); ++i) longest = std::fmax(longest, length_squared(p[(i + 1) % p.size()] - p[i]));
  return std::sqrt(longest);
}

}  // namespace

detail::IdIndexTable first_vertex_slots(std::span<const Vertex> vertices) {
  detail::IdIndexTable slots(vertices.size());
  for (std::uint32_t i = 0; i < vertices.size(); ++i) slots.assign_if_absent(vertices[i].id, i);
  return slots;
}

FlatFaces flatten_faces(const Mesh& mesh) {
  const detail::IdIndexTable slots = first_vertex_slots(mesh.vertices);
  FlatFaces flat;
  flat.offsets.reserve(mesh.faces.size() + 1);
  flat.resolved.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    const std::size_t start = flat.corners.size();
    bool all = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot == detail::kNoIndex) {
        all = false;
        break;
      }
      flat.corners.push_back(mesh.vertices[slot].position);
    }
    if (!all) flat.corners.resize(start);
    flat.offsets.push_back(static_cast<std::uint32_t>(flat.corners.size()));
    flat.resolved.push_back(all ? 1 : 0);
  }
  return flat;
}

std::optional<Vector3> first_fan_normal(std::span<const Vector3> p) {
  const float tolerance = fan_cross_tolerance(p);
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const Vector3 c = cross(p[k] - p[0], p[k + 1] - p[0]);
    if (length_squared(c) > tolerance) return unit_or_zero(c);
  }
  return std::nullopt;
}

bool inside_polygon_test(std::span<const Vector3> polygon, Vector3 point, Vector3 normal) {
  const float slack = 0.001f * unit_capped_size_squared(polygon);
  bool all_above = true, all_below = true;
  for (std::size_t i = 0; i < polygon.size() && (all_above || all_below); ++i) {
    const Vector3 a = polygon[i];
    const Vector3 b = polygon[(i + 1) % polygon.size()];
    const float area = dot(cross(b - a, point - a), normal);
    all_above = all_above && area >= -slack;
    all_below = all_below && area <= slack;
  }
  return all_above || all_below;
}

float inside_test_margin(std::span<const Vector3> polygon) { return 0.002f + 0.25f * longest_side(polygon); }

void add_distinct(std::vector<Vector3>& points, Vector3 p) {
  for (const Vector3& q : points) {
    if (length_squared(p - q) <= kNearSquared) return;
  }
  points.push_back(p);
}

}  // namespace csg_detail

namespace {

using csg_detail::add_distinct;
using csg_detail::clip_polygon_by_near_planes;
using csg_detail::first_fan_normal;
using csg_detail::first_vertex_slots;
using csg_detail::FlatFaces;
using csg_detail::flatten_faces;
using csg_detail::inside_polygon_test;
using csg_detail::inside_test_margin;
using csg_detail::largest_coordinate;
using csg_detail::RayParity;
using csg_detail::SurfaceIndex;
using csg_detail::TargetTouch;

// Whether the outline can stand for the cross-section: each of its sides
// must run along the cutter's surface. Sorting points by angle cannot follow
// a non-convex cross-section, and an outline clipped by the face boundary
// closes across the cutter's inside; both would leave a hole unlined.
bool outline_follows_cutter(std::span<const Vector3> outline, const SurfaceIndex& cutter_surface) {
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Vector3 middle = (outline[i] + outline[(i + 1) % outline.size()]) * 0.5f;
    if (!cutter_surface.holds(middle)) return false;
  }
  return true;
}

// Face sides counted per unordered pair of vertex ids, in an open-addressing
// table kept per thread (a fresh hash map per count would cost more in
// allocation than in lookups). One count at a time.
struct SideCounts {
  struct Uses {
    std::uint32_t forward = 0, backward = 0;  // first -> second in id order, and back
  };
  detail::EdgeKeyTable<std::uint32_t>& table;  // key -> 1 + position in `keys`
  std::vector<EdgeKey> keys;
  std::vector<Uses> uses;

  explicit SideCounts(std::size_t sides) : table(shared_table()) { table.reset(sides / 2 + 1); }

  static detail::EdgeKeyTable<std::uint32_t>& shared_table() {
    thread_local detail::EdgeKeyTable<std::uint32_t> table(0);
    return table;
  }

  void add(const Uuid& from, const Uuid& to) {
    const EdgeKey key = make_edge_key(from, to);
    bool inserted = false;
    std::uint32_t& entry = table.find_or_insert(key, inserted);
    if (inserted) {
      keys.push_back(key);
      uses.emplace_back();
      entry = static_cast<std::uint32_t>(uses.size());
    }
    (from < to || from == to ? uses[entry - 1].forward : uses[entry - 1].backward) += 1;
  }
};

std::size_t corner_total(std::span<const Face> faces) {
  std::size_t total = 0;
  for (const Face& face : faces) total += face.vertex_ids.size();
  return total;
}

// Whether every face side (of faces with two or more corners) is used by
// exactly two faces running it opposite ways: a closed, consistently wound
// surface.
bool sides_pair_up(const Mesh& mesh) {
  SideCounts counts(corner_total(mesh.faces));
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) counts.add(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]);
  }
  return std::all_of(counts.uses.begin(), counts.uses.end(),
                     [](const SideCounts::Uses& u) { return u.forward == 1 && u.backward == 1; });
}

std::vector<Triangle> fan_triangles_of(const FlatFaces& flat) {
  std::vector<Triangle> triangles;
  for (std::size_t f = 0; f + 1 < flat.offsets.size(); ++f) {
    const auto p = flat.of(f);
    for (std::size_t i = 1; i + 1 < p.size(); ++i) triangles.push_back({p[0], p[i], p[i + 1]});
  }
  return triangles;
}

}  // namespace

std::vector<Triangle> mesh_fan_triangles(const Mesh& mesh) { return fan_triangles_of(flatten_faces(mesh)); }

std::vector<float> fan_triangle_signed_areas(std::span<const Vector3> polygon, Vector3 point, Vector3 normal) {
  std::vector<float> out;
  out.reserve(polygon.size());
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vector3 a = polygon[i];
    const Vector3 b = polygon[(i + 1) % polygon.size()];
    out.push_back(dot(cross(b - a, point - a), normal));
  }
  return out;
}

namespace {

// The cutter read once: each face's corner positions (faces with a missing
// vertex left out), made at the first outline, which a refusal of the ring
// method often never reaches, and the box around all its vertices.
struct CutterShape {
  const Mesh* mesh = nullptr;
  mutable std::optional<std::vector<std::vector<Vector3>>> face_corners;
  const std::vector<std::vector<Vector3>>& faces() const {
    if (!face_corners) {
      face_corners.emplace();
      const IdMap<Vector3> positions = index_vertex_positions(mesh->vertices);
      for (const Face& face : mesh->faces) {
        if (auto corners = resolve_face_positions(face, positions)) face_corners->push_back(std::move(*corners));
      }
    }
    return *face_corners;
  }
  // Each face's box grown by the outline's 0.001 and more; made at the first
  // outline, which a refusal never reaches.
  mutable std::optional<csg_detail::BoxGrid> face_grid;
  Vector3 low{}, high{};
  bool empty = true;
  mutable std::vector<std::uint32_t> candidates;
};

CutterShape prepare_cutter(const Mesh& cutter) {
  CutterShape shape;
  shape.mesh = &cutter;
  for (const Vertex& vertex : cutter.vertices) {
    const Vector3 p = vertex.position;
    if (shape.empty) {
      shape.low = shape.high = p;
      shape.empty = false;
    }
    shape.low = {std::fmin(shape.low.x, p.x), std::fmin(shape.low.y, p.y), std::fmin(shape.low.z, p.z)};
    shape.high = {std::fmax(shape.high.x, p.x), std::fmax(shape.high.y, p.y), std::fmax(shape.high.z, p.z)};
  }
  return shape;
}

// Whether every cutter vertex lies clearly on one side of the plane, so no
// corner is near it and no side crosses it (a margin above the 0.001 the
// outline uses covers rounding).
bool cutter_clear_of_plane(const CutterShape& shape, Vector3 p0, Vector3 n) {
  if (shape.empty) return true;
  float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 q{corner & 1 ? shape.high.x : shape.low.x, corner & 2 ? shape.high.y : shape.low.y,
                    corner & 4 ? shape.high.z : shape.low.z};
    const float d = dot(q - p0, n);
    lowest = std::fmin(lowest, d);
    highest = std::fmax(highest, d);
  }
  const float margin = 0.002f + 1e-5f * (std::fabs(lowest) + std::fabs(highest));
  return lowest > margin || highest < -margin;
}

// `depth`, when given, becomes how far behind the face's plane the cutter
// reaches along the sides that cross it inside the face (0 when none does).
std::optional<std::vector<Vector3>> outline_against(std::span<const Vector3> face_corners, const CutterShape& cutter,
                                                    float* depth = nullptr) {
  if (depth) *depth = 0;
  if (face_corners.size() < 3) return std::nullopt;
  const auto normal = first_fan_normal(face_corners);
  if (!normal) return std::nullopt;
  const Vector3 n = *normal;
  const Vector3 p0 = face_corners[0];
  if (cutter_clear_of_plane(cutter, p0, n)) return std::nullopt;
  std::vector<Vector3> points;
  // Only cutter faces reaching the face's box can put points inside it.
  if (!cutter.face_grid) {
    std::vector<csg_detail::Box> boxes;
    boxes.reserve(cutter.faces().size());
    for (const auto& corners : cutter.faces()) boxes.push_back(csg_detail::box_around(corners, 0.002f));
    cutter.face_grid = csg_detail::build_box_grid(std::move(boxes));
  }
  csg_detail::box_candidates(*cutter.face_grid, csg_detail::box_around(face_corners, inside_test_margin(face_corners)),
                             cutter.candidates);
  for (const std::uint32_t candidate : cutter.candidates) {
    const auto& corners = cutter.faces()[candidate];
    if (corners.size() < 2) continue;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vector3 s = corners[i];
      const Vector3 w = corners[(i + 1) % corners.size()];
      const float v = dot(s - p0, n);
      const float h = dot(w - p0, n);
      if (std::fabs(v) <= 0.001f && inside_polygon_test(face_corners, s, n)) add_distinct(points, s);
      if (v * h < -csg_detail::kNearSquared) {
        const Vector3 x = s + (w - s) * (v / (v - h));
        if (inside_polygon_test(face_corners, x, n)) {
          add_distinct(points, x);
          if (depth) *depth = std::fmax(*depth, -std::fmin(v, h));
        }
      }
    }
  }
  if (points.size() < 3) return std::nullopt;
  return sort_points_around_centroid(points, n);
}

}  // namespace

std::optional<std::vector<Vector3>> face_cut_outline(std::span<const Vector3> face_corners, const Mesh& cutter) {
  return outline_against(face_corners, prepare_cutter(cutter));
}

std::vector<std::vector<Vector3>> csg_face_cut_polygons(const Mesh& mesh, const Mesh& other) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const CutterShape shape = prepare_cutter(other);
  std::vector<std::vector<Vector3>> out;
  for (const Face& face : mesh.faces) {
    const auto corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    if (auto outline = outline_against(*corners, shape)) out.push_back(std::move(*outline));
  }
  return out;
}

namespace {

bool face_is_nondegenerate(const Face& face, const IdMap<Vector3>& positions) {
  const auto corners = resolve_face_positions(face, positions);
  if (!corners) return false;
  const IdSet distinct(face.vertex_ids.begin(), face.vertex_ids.end());
  if (distinct.size() != face.vertex_ids.size()) return false;
  return corners->size() >= 3 && first_fan_normal(*corners).has_value();
}

}  // namespace

void retain_nondegenerate_faces(std::vector<Face>& faces, const IdMap<Vector3>& positions) {
  std::erase_if(faces, [&](const Face& face) { return !face_is_nondegenerate(face, positions); });
}

void remove_faces_in_place(Mesh& mesh, const IdSet& face_ids) {
  if (auto smaller = remove_faces(mesh, face_ids)) {
    smaller->id = mesh.id;
    mesh = std::move(*smaller);
  }
}

bool is_closed_up_to_t_junctions(const Mesh& mesh) {
  const detail::IdIndexTable slots = first_vertex_slots(mesh.vertices);
  const auto cycles = csg_detail::mesh_face_cycles(mesh, slots);
  if (!cycles) return false;
  std::vector<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) positions.push_back(vertex.position);
  const auto threaded = csg_detail::thread_t_junctions(*cycles, positions);
  return csg_detail::every_side_matched(threaded ? threaded->cycles : *cycles);
}

namespace {

// remove_faces_in_place on the working mesh without copying it: the faces
// named go, then every vertex whose id no remaining face uses, and the edges
// follow the faces. Nothing changes when no face is named.
// Returns how many of the first `leading` vertices stay (they keep their
// order and come first).
std::size_t remove_named_faces(Mesh& mesh, const IdSet& ids, std::size_t leading) {
  if (ids.empty()) return leading;
  const std::size_t before = mesh.faces.size();
  std::erase_if(mesh.faces, [&](const Face& face) { return ids.contains(face.id); });
  if (mesh.faces.size() == before) return leading;
  const detail::IdIndexTable slots = first_vertex_slots(mesh.vertices);
  std::vector<std::uint8_t> used(mesh.vertices.size(), 0);
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) {
      if (const std::uint32_t slot = slots.find(id); slot != detail::kNoIndex) used[slot] = 1;
    }
  }
  std::size_t kept = 0, kept_leading = 0;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (!used[slots.find(mesh.vertices[i].id)]) continue;
    if (kept != i) mesh.vertices[kept] = mesh.vertices[i];
    ++kept;
    if (i < leading) ++kept_leading;
  }
  mesh.vertices.resize(kept);
  sync_mesh_edges(mesh);
  return kept_leading;
}

// Whether a vertex from `first_new` on shares its position with another
// vertex (the target's own are taken as apart from each other).
bool new_vertex_coincides(std::span<const Vertex> vertices, std::size_t first_new) {
  if (first_new >= vertices.size()) return false;
  const auto key = [](Vector3 p) {
    const auto bits = [](float f) { return std::uint64_t{std::bit_cast<std::uint32_t>(f == 0.0f ? 0.0f : f)}; };
    return std::array<std::uint64_t, 2>{(bits(p.x) << 32) | bits(p.y), bits(p.z)};
  };
  struct KeyHash {
    std::size_t operator()(const std::array<std::uint64_t, 2>& k) const {
      return static_cast<std::size_t>(detail::mix64(k[0] ^ detail::mix64(k[1])));
    }
  };
  std::unordered_set<std::array<std::uint64_t, 2>, KeyHash> fresh;
  for (std::size_t i = first_new; i < vertices.size(); ++i) {
    if (!fresh.insert(key(vertices[i].position)).second) return true;
  }
  for (std::size_t i = 0; i < first_new; ++i) {
    if (fresh.contains(key(vertices[i].position))) return true;
  }
  return false;
}

// retain_nondegenerate_faces with the positions looked up through an index
// table and repeated corners found without a set.
void retain_nondegenerate(Mesh& mesh) {
  const detail::IdIndexTable slots = first_vertex_slots(mesh.vertices);
  std::vector<Vector3> corners;
  std::erase_if(mesh.faces, [&](const Face& face) {
    corners.clear();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot == detail::kNoIndex) return true;
      corners.push_back(mesh.vertices[slot].position);
    }
    const auto& ids = face.vertex_ids;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        if (ids[i] == ids[j]) return true;
      }
    }
    return !(corners.size() >= 3 && first_fan_normal(corners).has_value());
  });
}

// Whether some side of a target face runs from clearly inside the cutter to
// clearly outside it (each end further than 0.001 from the cutter's
// surface). The ring method keeps or removes target faces whole and cuts
// holes only inside them, so such a side would stay half inside the cutter
// or go half outside it: whatever it built would not be the difference, and
// it is refused before the work. Two surfaces that cross widely have such
// sides everywhere, so the first few faces tell. Only corners inside the
// cutter's box are tested by ray, and only triangles near a corner for
// distance.
bool side_crosses_cutter(const FlatFaces& faces, const CutterShape& shape, const RayParity& rays,
                         const SurfaceIndex& surface) {
  if (shape.empty) return false;
  const auto in_box = [&](Vector3 p) {
    return p.x >= shape.low.x && p.x <= shape.high.x && p.y >= shape.low.y && p.y <= shape.high.y &&
           p.z >= shape.low.z && p.z <= shape.high.z;
  };
  const auto clear = [&](Vector3 p) { return !surface.near(p, 0.001f); };
  for (std::size_t f = 0; f + 1 < faces.offsets.size(); ++f) {
    if (f % 4096 == 0) check_cancelled();
    const auto corners = faces.of(f);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vector3 a = corners[i];
      const Vector3 b = corners[(i + 1) % corners.size()];
      // Each side is met from both its faces: test it from the end inside.
      if (!in_box(a) || (in_box(b) && rays.inside(b))) continue;
      if (rays.inside(a) && clear(a) && clear(b)) return true;
    }
  }
  return false;
}

// Whether some cutter face lies along a target face without lying in its
// plane exactly: every corner within the method's 0.001 of the plane, one
// off it. The method takes both as one plane and lines the cut with a sheet
// of no thickness where the two are a hair apart; the exact cut, which moves
// such faces clear first, decides.
bool cutter_lies_along_target(const FlatFaces& target_faces, const CutterShape& cutter) {
  if (cutter.empty) return false;
  std::vector<csg_detail::Box> boxes;
  boxes.reserve(cutter.faces().size());
  for (const auto& corners : cutter.faces()) boxes.push_back(csg_detail::box_around(corners, 0.002f));
  const csg_detail::BoxGrid grid = csg_detail::build_box_grid(std::move(boxes));
  std::vector<std::uint32_t> candidates;
  for (std::size_t f = 0; f + 1 < target_faces.offsets.size(); ++f) {
    if (f % 4096 == 0) check_cancelled();
    const auto corners = target_faces.of(f);
    if (!target_faces.resolved[f] || corners.size() < 3) continue;
    const auto normal = first_fan_normal(corners);
    if (!normal) continue;
    csg_detail::box_candidates(grid, csg_detail::box_around(corners, 0.002f), candidates);
    for (const std::uint32_t c : candidates) {
      bool along = true, off = false;
      for (const Vector3& p : cutter.faces()[c]) {
        const float d = dot(p - corners[0], *normal);
        along = along && std::fabs(d) <= 0.001f;
        off = off || d != 0;
      }
      if (along && off) return true;
    }
  }
  return false;
}

// The grid fill puts vertices on the cut face's sides, where the faces next
// to it have none: those vertices are threaded into the neighbours' sides
// (t_junctions.hpp). A neighbour that has to be split for its fan keeps its
// record in the first piece; the others are added.
void thread_t_junction_vertices(Mesh& mesh, IdSet& added) {
  const detail::IdIndexTable slots = first_vertex_slots(mesh.vertices);
  const auto cycles = csg_detail::mesh_face_cycles(mesh, slots);
  if (!cycles) return;
  std::vector<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) positions.push_back(vertex.position);
  const auto threaded = csg_detail::thread_t_junctions(*cycles, positions);
  if (!threaded) return;
  std::vector<Face> faces;
  faces.reserve(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (!threaded->changed[f]) {
      faces.push_back(std::move(mesh.faces[f]));
      continue;
    }
    const auto& offsets = threaded->cycles.offsets;
    const auto origins =
        std::span<const csg_detail::CornerOrigin>(threaded->origins).subspan(offsets[f], offsets[f + 1] - offsets[f]);
    for (Face& part : csg_detail::threaded_face(mesh.faces[f], threaded->cycles.of(f), origins, mesh.vertices)) {
      if (part.id != mesh.faces[f].id) added.insert(part.id);
      faces.push_back(std::move(part));
    }
  }
  mesh.faces = std::move(faces);
}

// A target face the ring method cuts, and the band and cap it cuts it into.
struct RingCut {
  std::size_t face = 0;
  CutRingPieces pieces;
};

// The target's faces the cutter cuts, in face order, into `cuts`, and those
// it cuts or holds whole into `removed`. False when an outline cannot stand
// for the cross-section, or the cutter reaches no further through the faces
// than the method's 0.001.
bool cut_target_faces(const Mesh& target, const FlatFaces& target_faces, const CutterShape& cutter_shape,
                      const RayParity& cutter_rays, const SurfaceIndex& cutter_surface, std::vector<RingCut>& cuts,
                      IdSet& removed) {
  float deepest = 0;  // how far the cutter reaches through any face it cuts
  for (std::size_t f = 0; f < target.faces.size(); ++f) {
    if (f % 1024 == 0) {
      check_cancelled();
      report_progress(0.8f * static_cast<float>(f) / static_cast<float>(target.faces.size()));
    }
    const Face& face = target.faces[f];
    const std::span<const Vector3> corners = target_faces.of(f);
    if (!target_faces.resolved[f] || corners.size() < 3) continue;
    float depth = 0;
    if (const auto outline = outline_against(corners, cutter_shape, &depth)) {
      if (!outline_follows_cutter(*outline, cutter_surface)) return false;
      deepest = std::fmax(deepest, depth);
      if (auto pieces = cut_ring_pieces(face, corners, *outline, CutRingBand::bridged)) {
        removed.insert(pieces->cap.id);
        cuts.push_back({f, std::move(*pieces)});
      }
      continue;
    }
    Vector3 centre{};
    for (const Vector3& p : corners) centre += p;
    centre = centre / static_cast<float>(corners.size());
    if (cutter_rays.inside(centre)) removed.insert(face.id);
  }
  // Outlines where the cutter reaches no further through the faces than
  // the method's 0.001 are a cutter resting on the target, or sunk into it
  // less than the method can tell apart: whatever it built would take
  // nothing or not what is there. The exact cut decides.
  return cuts.empty() || !(deepest <= 0.001f);
}

// The target's faces without the cut ones, then every cut's band and cap
// in face order.
Mesh target_with_cuts(const Mesh& target, std::vector<RingCut>& cuts) {
  Mesh w;
  w.id = target.id;
  w.vertices = target.vertices;
  w.edges = target.edges;
  w.faces.reserve(target.faces.size());
  std::size_t next_cut = 0;
  for (std::size_t f = 0; f < target.faces.size(); ++f) {
    if (next_cut < cuts.size() && cuts[next_cut].face == f) {
      ++next_cut;
      continue;
    }
    w.faces.push_back(target.faces[f]);
  }
  for (RingCut& cut : cuts) {
    w.vertices.insert(w.vertices.end(), cut.pieces.inner.begin(), cut.pieces.inner.end());
    w.vertices.insert(w.vertices.end(), cut.pieces.extra.begin(), cut.pieces.extra.end());
    for (Face& face : cut.pieces.band) w.faces.push_back(std::move(face));
    w.faces.push_back(std::move(cut.pieces.cap));
  }
  return w;
}

// With no face cut or taken the target stays whole, and only a cutter
// wholly inside it (a cavity) can be lined: each target side is used by
// two faces already, so the linings would have to close up among
// themselves, unclipped. A cutter corner clear of the target (outside it
// and off its surface) rules that out: a cutter resting on the target, or
// beside it, is refused here and not after clipping every face.
bool cutter_within_target(const Mesh& cutter, TargetTouch& touch) {
  touch.rays.emplace(touch.triangles, touch.reach);
  touch.surface.emplace(touch.triangles);
  for (std::size_t i = 0; i < cutter.vertices.size(); ++i) {
    if (i % 1024 == 0) check_cancelled();
    const Vector3 p = cutter.vertices[i].position;
    if (!touch.rays->inside(p) && !touch.surface->holds(p)) return false;
  }
  return true;
}

// A cutter face clipped to the target, lining the hole the cut leaves.
struct Lining {
  const Face* face = nullptr;
  std::vector<Vector3> corners;
};

// The cutter's faces clipped by the target's supporting planes, those that
// touch the target, into `linings`. False when the clipping runs past its
// budget.
bool cutter_linings(const Mesh& target, const FlatFaces& target_faces, const Mesh& cutter, TargetTouch& touch,
                    std::vector<Lining>& linings) {
  const std::vector<SupportingPlane> planes = collect_supporting_planes(target);
  check_cancelled();
  const IdMap<Vector3> cutter_positions = index_vertex_positions(cutter.vertices);
  check_cancelled();
  report_progress(0.8f);
  // A lining must touch the target: lie inside it, on it, or cross one of
  // its faces within the slack of the inside test. A clipped face stays in
  // its own box, so a face whose box is clear of the target's box grown by
  // that slack touches nothing.
  csg_detail::Box reach_box{};
  {
    float margin = 0.002f;
    for (std::size_t f = 0; f + 1 < target_faces.offsets.size(); ++f) {
      if (target_faces.resolved[f]) margin = std::fmax(margin, inside_test_margin(target_faces.of(f)));
    }
    reach_box = csg_detail::box_around(target_faces.corners, 2 * margin);
  }
  const csg_detail::PlaneConeTree plane_tree = csg_detail::build_plane_cone_tree(planes);
  std::vector<std::uint32_t> plane_order;
  // A cutter face is clipped by a plane or two where it crosses the target.
  // Faces lying along a curved target (a cutter resting on it, sunk a hair
  // into it) are trimmed by every nearly tangent plane around and gather
  // dozens of points each: past a budget of clipped points the exact cut is
  // left to decide, long before the clipping would take minutes. The budget
  // counts work, not time, so the choice is the same on every machine.
  const std::size_t clip_budget = 4096 + 8 * corner_total(cutter.faces);
  std::size_t clip_work = 0;
  for (std::size_t f = 0; f < cutter.faces.size(); ++f) {
    if (f % 256 == 0) {
      check_cancelled();
      report_progress(0.8f + 0.2f * static_cast<float>(f) / static_cast<float>(cutter.faces.size()));
    }
    const Face& face = cutter.faces[f];
    const auto corners = resolve_face_positions(face, cutter_positions);
    if (!corners || !csg_detail::boxes_meet(csg_detail::box_around(*corners, 0), reach_box)) continue;
    std::vector<Vector3> clipped = clip_polygon_by_near_planes(*corners, planes, plane_tree, plane_order, clip_work);
    if (clip_work > clip_budget) return false;
    if (clipped.size() < 3) continue;
    if (!touch.touches(clipped)) continue;
    linings.push_back({&face, std::move(clipped)});
  }
  return true;
}

// Each lining as a new face of `w` dressed as its cutter face, its corners
// sharing the vertices of `w` at their positions.
void add_linings(Mesh& w, std::span<const Lining> linings, IdSet& added) {
  // Only vertices whose key some lining corner has can be shared: the key
  // map holds those (the first vertex of each key, as over all of them).
  std::unordered_set<PositionKey, PositionKeyHash> wanted;
  for (const Lining& lining : linings) {
    for (const Vector3& p : lining.corners) wanted.insert(position_key(p));
  }
  PositionKeyMap keys;
  if (!wanted.empty()) {
    for (const Vertex& vertex : w.vertices) {
      const PositionKey key = position_key(vertex.position);
      if (wanted.contains(key)) keys.try_emplace(key, vertex.id);
    }
  }
  for (const Lining& lining : linings) {
    Face face;
    face.id = new_uuid();
    face.vertex_ids = vertex_ids_for_positions(lining.corners, keys, w.vertices);
    face.material_id = lining.face->material_id;
    face.paint_grid = lining.face->paint_grid;
    added.insert(face.id);
    w.faces.push_back(std::move(face));
  }
}

// Whether the ring method's mesh `w` is the difference: a valid mesh that
// changes something, closed when the target is, without two vertices at one
// place, and with less volume.
bool ring_result_sound(const Mesh& target, const Mesh& cutter, const Mesh& w, const SubtractionResult& result,
                       bool target_closed, std::size_t target_vertices_left) {
  if (!validate_mesh(w)) return false;
  if (result.added.empty() && result.removed.empty()) return false;
  // A closed target must stay closed: a hole the method could not line, or
  // walls doubling a face, are a refusal, never a result.
  if (target_closed && !sides_pair_up(w)) return false;
  // Nor may two vertices share a position: an exported facet between them
  // would have no area.
  if (new_vertex_coincides(w.vertices, target_vertices_left)) return false;
  // Nor a T-junction, corners a hair apart or a face of no area: the exact
  // cut decides those.
  if (csg_detail::result_fault(w, false)) return false;
  // A cutter resting on a face from outside gives that face a hole and a
  // lining that closes it again: nothing taken, no cut.
  return csg_detail::removes_volume(target, w, cutter);
}

// The ring method; a refusal carries the copy of the target only when
// `copy_on_refusal` (the exact path, tried next, makes its own).
SubtractionResult ring_subtraction(const Mesh& target, const Mesh& cutter, bool copy_on_refusal) {
  SubtractionResult result;
  const auto unchanged = [&]() {
    if (copy_on_refusal) result.mesh = target;
    result.changed = false;
    return std::move(result);
  };
  // A look for Cancel between the steps, each well under a tenth of a second
  // at 100,000 faces, and within the loops that can take longer.
  const std::vector<Triangle> cutter_triangles = mesh_fan_triangles(cutter);
  const CutterShape cutter_shape = prepare_cutter(cutter);
  check_cancelled();
  const FlatFaces target_faces = flatten_faces(target);
  const double reach = largest_coordinate(target, cutter);
  check_cancelled();
  const RayParity cutter_rays(cutter_triangles, reach);
  const SurfaceIndex cutter_surface(cutter_triangles);
  check_cancelled();
  if (side_crosses_cutter(target_faces, cutter_shape, cutter_rays, cutter_surface)) return unchanged();
  if (cutter_lies_along_target(target_faces, cutter_shape)) return unchanged();

  // Each face is cut at most once and a cut only needs the face itself, so
  // the pieces are made first and the mesh assembled once.
  std::vector<RingCut> cuts;
  if (!cut_target_faces(target, target_faces, cutter_shape, cutter_rays, cutter_surface, cuts, result.removed)) {
    return unchanged();
  }
  Mesh w = target_with_cuts(target, cuts);
  // The caps go with the faces found inside, and so do the vertices no face
  // uses any more.
  check_cancelled();
  const std::size_t target_vertices_left = remove_named_faces(w, result.removed, target.vertices.size());
  check_cancelled();

  const std::vector<Triangle> target_triangles = fan_triangles_of(target_faces);
  TargetTouch touch{target_faces, target_triangles, reach, {}, {}, {}, {}, {}};
  if (cuts.empty() && result.removed.empty() && !cutter_within_target(cutter, touch)) return unchanged();
  std::vector<Lining> linings;
  if (!cutter_linings(target, target_faces, cutter, touch, linings)) return unchanged();
  add_linings(w, linings, result.added);
  check_cancelled();
  retain_nondegenerate(w);
  check_cancelled();
  // Only the band builder's extra vertices, or the target's own, make
  // T-junctions.
  const bool target_closed = sides_pair_up(target);
  const bool extra =
      std::any_of(cuts.begin(), cuts.end(), [](const RingCut& cut) { return !cut.pieces.extra.empty(); });
  if (extra || !target_closed) thread_t_junction_vertices(w, result.added);
  check_cancelled();
  sync_mesh_edges(w);
  check_cancelled();
  if (!ring_result_sound(target, cutter, w, result, target_closed, target_vertices_left)) return unchanged();
  result.mesh = std::move(w);
  result.changed = true;
  return result;
}

}  // namespace

SubtractionResult subtract_by_rings(const Mesh& target, const Mesh& cutter) {
  return ring_subtraction(target, cutter, true);
}

SubtractionResult subtract_mesh(const Mesh& target, const Mesh& cutter) {
  {
    // The ring method either refuses within its first faces or is the
    // answer: a tenth of the progress.
    const ProgressStage rings_stage(0.0f, 0.1f);
    SubtractionResult rings = ring_subtraction(target, cutter, false);
    if (rings.changed) {
      report_progress(1.0f);
      return rings;
    }
  }
  const ProgressStage exact_stage(0.1f, 1.0f);
  return exact_subtract_mesh(target, cutter);
}

}  // namespace rulka
