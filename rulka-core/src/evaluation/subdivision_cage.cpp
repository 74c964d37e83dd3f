// Catmull-Clark subdivision with per-edge creases over index arrays.
//
// E. Catmull and J. Clark, "Recursively generated B-spline surfaces on
// arbitrary topological meshes" (1978), for the face, edge and vertex points;
// T. DeRose, M. Kass and T. Truong, "Subdivision surfaces in character
// animation" (1998), for the crease rules: an edge point blends from the
// smooth point to the midpoint by the crease, a vertex on two sharp edges
// follows the crease curve, and one on three or more stays put.
//
// Everything that a rule sums is summed in one fixed order (faces in order
// for the face points around a vertex, edges in order of first appearance for
// the edge midpoints), so results never depend on hashing.
#include "evaluation/subdivision_cage.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::detail {

namespace {

float sanitized_crease(float crease) { return std::isfinite(crease) ? std::clamp(crease, 0.0f, 1.0f) : 0.0f; }

// Counts used as divisors saturate, as everywhere in the mesh code.
float count_divisor(std::size_t count) { return static_cast<float>(saturate_u16(count)); }

void append_edge(SubdivisionCage& cage, std::uint32_t from, std::uint32_t to, float crease) {
  cage.edge_ends.push_back({from, to});
  cage.edge_crease.push_back(crease);
  cage.edge_uses.push_back(0);
  cage.edge_faces.push_back({kNoIndex, kNoIndex});
}

void record_use(SubdivisionCage& cage, std::uint32_t edge, std::uint32_t face) {
  const std::uint32_t uses = ++cage.edge_uses[edge];
  if (uses <= 2) cage.edge_faces[edge][uses - 1] = face;
}

// What the vertex rule needs of the faces and edges around one slot.
struct VertexGather {
  Vector3 face_point_sum{};
  Vector3 midpoint_sum{};
  std::uint32_t face_count = 0;             // corner occurrences
  std::uint32_t edge_count = 0;             // distinct edges
  std::array<std::uint32_t, 2> boundary{};  // other ends of the first two open edges
  std::uint8_t boundary_count = 0;
  // The three sharpest edges, largest first; equal values keep edge order.
  std::array<float, 3> sharpness{};
  std::array<std::uint32_t, 3> sharp_other{};
  std::uint8_t sharp_count = 0;

  void add_edge(Vector3 midpoint, std::uint32_t other, bool open, float sharp) {
    midpoint_sum += midpoint;
    ++edge_count;
    if (open && boundary_count < 2) boundary[boundary_count++] = other;
    if (!(sharp > 0.0f)) return;
    std::size_t at = 0;
    while (at < sharp_count && !total_order_less(sharpness[at], sharp)) ++at;
    if (at >= 3) return;
    for (std::size_t j = std::min<std::size_t>(sharp_count, 2); j > at; --j) {
      sharpness[j] = sharpness[j - 1];
      sharp_other[j] = sharp_other[j - 1];
    }
    sharpness[at] = sharp;
    sharp_other[at] = other;
    if (sharp_count < 3) ++sharp_count;
  }
};

Vector3 vertex_point(const VertexGather& g, Vector3 v, const std::vector<Vector3>& positions) {
  Vector3 smooth = v;
  if (g.boundary_count >= 2) {
    smooth = v * 0.75f + (positions[g.boundary[0]] + positions[g.boundary[1]]) * 0.125f;
  } else if (g.face_count > 0 && g.edge_count > 0) {
    const float n = count_divisor(g.face_count);
    const Vector3 f = g.face_point_sum / n;
    const Vector3 r = g.midpoint_sum / count_divisor(g.edge_count);
    smooth = (f + r * 2.0f + v * (n - 3.0f)) * (1.0f / n);
  }
  Vector3 creased = smooth;
  if (g.sharp_count >= 2) {
    const float s = g.sharpness[1];
    const Vector3 crease_point = v * 0.75f + (positions[g.sharp_other[0]] + positions[g.sharp_other[1]]) * 0.125f;
    creased = crease_point * s + smooth * (1.0f - s);
  }
  if (g.sharp_count >= 3) {
    const float c3 = g.sharpness[2];
    creased = creased * (1.0f - c3) + v * c3;
  }
  return creased;
}

}  // namespace

namespace {

// Vertex id -> slot. Nearly every lookup finds its id: key and slot side by
// side, one line a probe.
using SlotTable = ::rulka::IdIndexTable<IdTableLayout::packed>;

// The slots and the usable faces; `slots` maps vertex ids to slots after.
std::optional<SubdivisionCage> cage_faces(const Mesh& mesh, SlotTable& slots, const IdSet* skipped,
                                          std::vector<std::uint32_t>* kept_index, bool with_uvs) {
  SubdivisionCage cage;
  const std::size_t vertex_count = mesh.vertices.size();
  cage.positions.reserve(vertex_count);
  // On a large mesh every look-up of the table misses the cache: slots are
  // fetched a few vertices, and a few faces, ahead of their use.
  constexpr std::size_t kSlotsAhead = 8, kIdsAhead = 16;
  bool repeated = false;
  for (std::size_t i = 0; i < vertex_count; ++i) {
    if (i + kSlotsAhead < vertex_count) slots.prefetch(mesh.vertices[i + kSlotsAhead].id);
    cage.positions.push_back(mesh.vertices[i].position);
    if (slots.assign(mesh.vertices[i].id, static_cast<std::uint32_t>(i)) != kNoIndex) repeated = true;
  }
  if (repeated) {
    cage.canonical.reserve(vertex_count);
    for (const Vertex& vertex : mesh.vertices) cage.canonical.push_back(slots.find(vertex.id));
  }

  DefaultUvLayouts layouts;
  std::size_t corner_total = 0;
  for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
  cage.corners.reserve(corner_total);
  if (with_uvs) cage.corner_uvs.reserve(corner_total);
  cage.face_start.push_back(0);
  if (kept_index != nullptr) kept_index->clear();
  std::uint32_t kept = 0;
  const std::size_t face_count = mesh.faces.size();
  for (std::size_t f = 0; f < face_count; ++f) {
    outer_step(f, face_count);
    if (f + kIdsAhead < face_count && !mesh.faces[f + kIdsAhead].vertex_ids.empty()) {
      prefetch_for_read(mesh.faces[f + kIdsAhead].vertex_ids.data());
    }
    if (f + kSlotsAhead < face_count) {
      for (const Uuid& id : mesh.faces[f + kSlotsAhead].vertex_ids) slots.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    if (skipped != nullptr && skipped->contains(face.id)) continue;
    const std::uint32_t origin = kept++;
    if (kept_index != nullptr) kept_index->push_back(static_cast<std::uint32_t>(f));
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) continue;
    const std::size_t start = cage.corners.size();
    bool usable = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot == kNoIndex) {
        usable = false;
        break;
      }
      cage.corners.push_back(slot);
    }
    if (!usable) {
      cage.corners.resize(start);
      continue;
    }
    if (with_uvs) {
      const std::vector<Vector2>& uvs = face.uvs.size() == n ? face.uvs : layouts.of(n);
      cage.corner_uvs.insert(cage.corner_uvs.end(), uvs.begin(), uvs.end());
    }
    cage.face_origin.push_back(origin);
    cage.face_start.push_back(static_cast<std::uint32_t>(cage.corners.size()));
  }
  if (cage.face_count() == 0) return std::nullopt;
  return cage;
}

void add_cage_edges(SubdivisionCage& cage, const Mesh& mesh, const SlotTable& slots) {
  const std::size_t corner_count = cage.corners.size();
  PairIndexTable edges(corner_count);
  cage.corner_edge.resize(corner_count);
  for (std::size_t f = 0; f < cage.face_count(); ++f) {
    const std::uint32_t start = cage.face_start[f], end = cage.face_start[f + 1];
    for (std::uint32_t c = start; c < end; ++c) {
      const std::uint32_t a = cage.corners[c];
      const std::uint32_t b = cage.corners[c + 1 == end ? start : c + 1];
      const auto fresh = static_cast<std::uint32_t>(cage.edge_ends.size());
      const std::uint32_t e = edges.find_or_insert(PairIndexTable::key(a, b), fresh);
      if (e == fresh) append_edge(cage, a, b, 0.0f);
      record_use(cage, e, static_cast<std::uint32_t>(f));
      cage.corner_edge[c] = e;
    }
  }

  // Of several stored edges on one pair the largest positive crease counts;
  // an edge no usable face walks has no say.
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() != 2 || !(edge.crease > 0.0f)) continue;
    const std::uint32_t a = slots.find(edge.vertex_ids[0]);
    const std::uint32_t b = slots.find(edge.vertex_ids[1]);
    if (a == kNoIndex || b == kNoIndex) continue;
    const std::uint32_t e = edges.find(PairIndexTable::key(a, b));
    if (e != kNoIndex && edge.crease > cage.edge_crease[e]) cage.edge_crease[e] = edge.crease;
  }
  for (float& crease : cage.edge_crease) crease = sanitized_crease(crease);
}

}  // namespace

std::optional<SubdivisionCage> build_subdivision_cage(const Mesh& mesh) {
  SlotTable slots(mesh.vertices.size());
  auto cage = cage_faces(mesh, slots, nullptr, nullptr, true);
  if (cage) add_cage_edges(*cage, mesh, slots);
  return cage;
}

std::optional<SubdivisionCage> build_cage_faces(const Mesh& mesh, const IdSet* skipped,
                                                std::vector<std::uint32_t>* kept_index, bool with_uvs) {
  SlotTable slots(mesh.vertices.size());
  return cage_faces(mesh, slots, skipped, kept_index, with_uvs);
}

namespace {

// The points of one step: every old slot moved by the vertex rule (same
// index), then one edge point per edge in edge order, then one face point
// per face.
std::vector<Vector3> subdivided_positions(const SubdivisionCage& in) {
  const std::size_t vertex_count = in.positions.size();
  const std::size_t face_count = in.face_count();
  const std::size_t edge_count = in.edge_ends.size();
  const std::size_t edge_base = vertex_count;
  const std::size_t face_base = vertex_count + edge_count;

  // Face points, and what each corner's vertex gathers from its face.
  std::vector<Vector3> positions(vertex_count + edge_count + face_count);
  std::vector<VertexGather> gather(vertex_count);
  for (std::size_t f = 0; f < face_count; ++f) {
    outer_step(f, face_count, 0.0f, 0.15f);
    const std::uint32_t start = in.face_start[f], end = in.face_start[f + 1];
    Vector3 sum{};
    for (std::uint32_t c = start; c < end; ++c) sum += in.positions[in.corners[c]];
    const Vector3 face_point = sum / count_divisor(end - start);
    positions[face_base + f] = face_point;
    for (std::uint32_t c = start; c < end; ++c) {
      VertexGather& g = gather[in.corners[c]];
      g.face_point_sum += face_point;
      ++g.face_count;
    }
  }

  // Edge points, and what each end gathers from its edges (in edge order).
  for (std::size_t e = 0; e < edge_count; ++e) {
    outer_step(e, edge_count, 0.15f, 0.25f);
    const auto [a, b] = in.edge_ends[e];
    const Vector3 ends_sum = in.positions[a] + in.positions[b];
    const Vector3 midpoint = ends_sum * 0.5f;
    const bool open = in.edge_uses[e] == 1;
    const float crease = in.edge_crease[e];
    Vector3 smooth = midpoint;
    if (in.edge_uses[e] == 2) {
      const auto [f0, f1] = in.edge_faces[e];
      smooth = (ends_sum + (positions[face_base + f0] + positions[face_base + f1])) * 0.25f;
    }
    positions[edge_base + e] = midpoint * crease + smooth * (1.0f - crease);

    const float sharp = std::max(crease, open ? 1.0f : 0.0f);
    gather[a].add_edge(midpoint, b, open, sharp);
    if (b != a) gather[b].add_edge(midpoint, a, open, sharp);
  }

  for (std::size_t s = 0; s < vertex_count; ++s) {
    outer_step(s, vertex_count, 0.25f, 0.3f);
    const auto slot = static_cast<std::uint32_t>(s);
    positions[s] = vertex_point(gather[in.slot_topology(slot)], in.positions[s], in.positions);
  }
  return positions;
}

// Walks the quads of one step. Every corner of the input becomes one quad:
// [its vertex, point of the edge after it, face point, point of the edge
// before it], numbered as the corner. Its four sides are halves of input
// edges or spokes from an edge point to the face point. Slots name them
// without hashing: half (edge k, end a) is 2k or 2k + 1, and the spoke of
// edge k in face P is 2E + the first corner of P whose side is k.
//
// For each quad in order the sink gets quad(q, f, corners, uvs), then, when
// `with_sides`, for each side j: edge(from, to, crease) when the side is met
// first (edges are numbered in that order), and side(q, j, edge).
template <class Sink>
void walk_quads(const SubdivisionCage& in, Sink& sink, bool with_sides) {
  const std::size_t face_count = in.face_count();
  const std::size_t edge_count = in.edge_ends.size();
  const auto edge_base = static_cast<std::uint32_t>(in.positions.size());
  const auto face_base = static_cast<std::uint32_t>(in.positions.size() + edge_count);
  const std::size_t half_slots = 2 * edge_count;
  const auto half_slot = [&](std::uint32_t edge, std::uint32_t vertex) {
    return 2 * static_cast<std::size_t>(edge) + (in.edge_ends[edge][0] == vertex ? 0 : 1);
  };
  std::vector<std::uint32_t> slot_edge(with_sides ? half_slots + in.corners.size() : 0, kNoIndex);
  std::uint32_t edges_met = 0;
  std::vector<std::uint32_t> seen_in_face(with_sides ? edge_count : 0, kNoIndex);
  std::vector<std::uint32_t> seen_at_corner(with_sides ? edge_count : 0);
  std::vector<std::uint32_t> spoke_corner;  // per corner of the current face
  for (std::size_t f = 0; f < face_count; ++f) {
    outer_step(f, face_count, 0.3f, 1.0f);
    const std::uint32_t start = in.face_start[f], end = in.face_start[f + 1];
    spoke_corner.resize(end - start);
    Vector2 uv_sum{};
    for (std::uint32_t c = start; c < end; ++c) {
      uv_sum = uv_sum + in.corner_uvs[c];
      if (!with_sides) continue;
      const std::uint32_t k = in.corner_edge[c];
      if (seen_in_face[k] != f) {
        seen_in_face[k] = static_cast<std::uint32_t>(f);
        seen_at_corner[k] = c;
      }
      spoke_corner[c - start] = seen_at_corner[k];
    }
    const float n = count_divisor(end - start);
    const Vector2 uv_centre{uv_sum.x / n, uv_sum.y / n};
    for (std::uint32_t c = start; c < end; ++c) {
      const std::uint32_t prev = c == start ? end - 1 : c - 1;
      const std::uint32_t next = c + 1 == end ? start : c + 1;
      const std::uint32_t vertex = in.corners[c];
      const std::array<std::uint32_t, 4> corners{vertex, edge_base + in.corner_edge[c],
                                                 face_base + static_cast<std::uint32_t>(f),
                                                 edge_base + in.corner_edge[prev]};
      const Vector2 u = in.corner_uvs[c];
      const std::array<Vector2, 4> uvs{u, (u + in.corner_uvs[next]) * 0.5f, uv_centre,
                                       (u + in.corner_uvs[prev]) * 0.5f};
      sink.quad(c, f, corners, uvs);
      if (!with_sides) continue;

      const std::array<std::size_t, 4> side_slots{
          half_slot(in.corner_edge[c], vertex), half_slots + spoke_corner[c - start],
          half_slots + spoke_corner[prev - start], half_slot(in.corner_edge[prev], vertex)};
      for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t slot = side_slots[j];
        std::uint32_t e = slot_edge[slot];
        if (e == kNoIndex) {
          e = edges_met++;
          slot_edge[slot] = e;
          const float crease = slot < half_slots ? in.edge_crease[slot / 2] : 0.0f;
          sink.edge(corners[j], corners[(j + 1) % 4], crease);
        }
        sink.side(c, j, e);
      }
    }
  }
}

// Fills the arrays of the next cage.
struct CageSink {
  const SubdivisionCage& in;
  SubdivisionCage& out;

  void quad(std::size_t q, std::size_t f, const std::array<std::uint32_t, 4>& corners,
            const std::array<Vector2, 4>& uvs) {
    std::copy(corners.begin(), corners.end(), out.corners.begin() + static_cast<std::ptrdiff_t>(4 * q));
    std::copy(uvs.begin(), uvs.end(), out.corner_uvs.begin() + static_cast<std::ptrdiff_t>(4 * q));
    out.face_origin[q] = in.face_origin[f];
  }
  void edge(std::uint32_t from, std::uint32_t to, float crease) { append_edge(out, from, to, crease); }
  void side(std::size_t q, std::size_t j, std::uint32_t e) {
    record_use(out, e, static_cast<std::uint32_t>(q));
    out.corner_edge[4 * q + j] = e;
  }
};

// Builds the records of the last step straight from the walk, without the
// arrays of a cage that nothing would subdivide further.
struct MeshSink {
  const SubdivisionCage& in;
  const Mesh& source;
  Mesh& mesh;

  const Uuid& id_of(std::uint32_t slot) const { return mesh.vertices[slot].id; }

  void quad(std::size_t, std::size_t f, const std::array<std::uint32_t, 4>& corners,
            const std::array<Vector2, 4>& uvs) {
    Face& face = mesh.faces.emplace_back();
    face.id = new_uuid();
    face.vertex_ids = {id_of(corners[0]), id_of(corners[1]), id_of(corners[2]), id_of(corners[3])};
    face.material_id = source.faces[in.face_origin[f]].material_id;
    face.uvs.assign(uvs.begin(), uvs.end());
  }
  void edge(std::uint32_t from, std::uint32_t to, float crease) {
    mesh.edges.push_back(Edge{Uuid{}, {id_of(from), id_of(to)}, crease});
  }
  void side(std::size_t, std::size_t, std::uint32_t) {}
};

}  // namespace

SubdivisionCage subdivide_cage(const SubdivisionCage& in, bool for_another_step) {
  SubdivisionCage out;
  out.positions = subdivided_positions(in);
  const std::size_t vertex_count = in.positions.size();
  if (!in.canonical.empty()) {
    out.canonical = in.canonical;
    out.canonical.reserve(out.positions.size());
    for (std::size_t s = vertex_count; s < out.positions.size(); ++s) {
      out.canonical.push_back(static_cast<std::uint32_t>(s));
    }
  }

  const std::size_t quad_count = in.corners.size();
  out.face_start.resize(quad_count + 1);
  for (std::size_t q = 0; q <= quad_count; ++q) out.face_start[q] = static_cast<std::uint32_t>(4 * q);
  out.corners.resize(4 * quad_count);
  out.corner_uvs.resize(4 * quad_count);
  out.face_origin.resize(quad_count);
  if (for_another_step) {
    const std::size_t most_edges = 2 * in.edge_ends.size() + quad_count;
    out.edge_ends.reserve(most_edges);
    out.edge_crease.reserve(most_edges);
    out.corner_edge.resize(4 * quad_count);
    out.edge_uses.reserve(most_edges);
    out.edge_faces.reserve(most_edges);
  }
  CageSink sink{in, out};
  walk_quads(in, sink, for_another_step);
  return out;
}

Mesh subdivide_cage_to_mesh(const SubdivisionCage& in, const Mesh& source) {
  // Slots below the source's vertex count keep the source's vertex ids, the
  // rest get fresh ones in slot order; faces and edges read them from here.
  Mesh mesh;
  {
    const std::vector<Vector3> positions = subdivided_positions(in);
    mesh.vertices.reserve(positions.size());
    for (std::size_t s = 0; s < positions.size(); ++s) {
      mesh.vertices.push_back(Vertex{s < source.vertices.size() ? source.vertices[s].id : new_uuid(), positions[s]});
    }
  }  // the points go back to the heap before the faces, which reuse them

  const std::size_t quad_count = in.corners.size();
  mesh.faces.reserve(quad_count);
  mesh.edges.reserve(2 * in.edge_ends.size() + quad_count);
  MeshSink sink{in, source, mesh};
  walk_quads(in, sink, true);
  for (Edge& edge : mesh.edges) edge.id = new_uuid();
  mesh.id = new_uuid();
  return mesh;
}

const std::vector<Vector2>& DefaultUvLayouts::of(std::size_t corners) {
  if (corners >= cached_.size()) {
    other_ = map_default_uv_layout(corners);
    return other_;
  }
  if (cached_[corners].empty()) cached_[corners] = map_default_uv_layout(corners);
  return cached_[corners];
}

}  // namespace rulka::detail
