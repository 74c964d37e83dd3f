#include "rulka/core/modeling/loop_cut.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"

namespace rulka {

namespace {

using detail::kNoIndex;
using detail::PairIndexTable;
using modeling_detail::FaceCorners;
using modeling_detail::VertexSlots;

// Notation: a vertex is its index in the input vertex list, new vertices
// count on from the end of it; a side is a dense number for the unordered
// pair of vertices of a quad side. A quad's corners are named c0..c3 from
// the corner where its entry side starts, so the entry side is c0c1 and the
// opposite side c3c2 (both walked from the rail through c0 and c3).
//
// Every cut side carries its new vertices once, listed from one end (the
// side's rail start). All faces on the side use that one list, so the
// neighbours across a cut side share their new vertices by construction and
// no positional weld is needed: coincident but unrelated vertices (another
// shell, a UV seam) are never joined.

struct SideCut {
  std::uint32_t start = 0;  // the rail end the fractions count from
  std::uint32_t end = 0;
  std::uint32_t first_new = 0;  // new vertices first_new .. first_new + count - 1
};

struct PlannedQuad {
  std::uint32_t face = 0;
  std::uint32_t rotation = 0;  // corner index of c0: the entry side runs c0 -> c1 in the winding
};

struct Walk {
  const Mesh& mesh;
  const FaceCorners& corners;
  PairIndexTable& side_table;
  std::vector<std::array<std::uint32_t, 4>> quad_sides;  // per face; kNoIndex for non-quads
  std::vector<std::uint32_t> side_quad_offsets;          // side -> quads (compressed rows)
  std::vector<std::uint32_t> side_quads;
  std::uint32_t side_count = 0;
};

bool cuts_are_symmetric(std::span<const float> cuts) {
  for (std::size_t j = 0; j < cuts.size(); ++j) {
    if (std::fabs(cuts[j] - (1.0f - cuts[cuts.size() - 1 - j])) > 1e-4f) return false;
  }
  return true;
}

std::vector<float> cut_fractions(float position, bool mirror) {
  const float x = std::min(0.95f, std::max(0.05f, position));
  if (!mirror) return {x};
  float low = x;
  float high = 1.0f - x;
  if (total_order_less(high, low)) std::swap(low, high);
  if (std::fabs(high - low) <= 1e-4f) return {x};
  return {low, high};
}

// Quads whose four corners are distinct vertices of the list are the faces
// a ring runs through; everything else ends a ring.
void index_quad_sides(Walk& walk) {
  const std::size_t face_count = walk.mesh.faces.size();
  walk.quad_sides.assign(face_count, {kNoIndex, kNoIndex, kNoIndex, kNoIndex});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (side, face)
  for (std::uint32_t f = 0; f < face_count; ++f) {
    const auto c = walk.corners.of(f);
    if (c.size() != 4 || !walk.corners.resolved[f]) continue;
    if (c[0] == c[1] || c[0] == c[2] || c[0] == c[3] || c[1] == c[2] || c[1] == c[3] || c[2] == c[3]) continue;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::uint32_t side =
          walk.side_table.find_or_insert(PairIndexTable::key(c[i], c[(i + 1) % 4]), walk.side_count);
      if (side == walk.side_count) ++walk.side_count;
      walk.quad_sides[f][i] = side;
      if (i == 0 || std::find(walk.quad_sides[f].begin(), walk.quad_sides[f].begin() + i, side) ==
                        walk.quad_sides[f].begin() + i) {
        pairs.emplace_back(side, f);
      }
    }
  }
  walk.side_quad_offsets.assign(walk.side_count + 1, 0);
  for (const auto& [side, face] : pairs) ++walk.side_quad_offsets[side + 1];
  for (std::uint32_t s = 0; s < walk.side_count; ++s) walk.side_quad_offsets[s + 1] += walk.side_quad_offsets[s];
  walk.side_quads.resize(pairs.size());
  std::vector<std::uint32_t> cursor(walk.side_quad_offsets.begin(), walk.side_quad_offsets.end() - 1);
  for (const auto& [side, face] : pairs) walk.side_quads[cursor[side]++] = face;
}

// A corner of a piece being built.
struct PieceCorner {
  std::uint32_t vertex = 0;
  Vector2 uv{};
};

struct Output {
  std::vector<Vertex> vertices;  // the input's, then the new ones
  std::vector<SideCut> side_cuts;
  std::vector<std::uint32_t> side_cut_of;  // side -> index in side_cuts, or kNoIndex
  std::vector<float> fractions;            // per vertex: for a new one, from its side's start
};

// The new vertices of `side` walked from `from`, with their UVs between the
// UVs of the side's ends as this face lays them out.
void append_side_vertices(const Output& out, std::uint32_t side, std::uint32_t from, Vector2 uv_from, Vector2 uv_to,
                          std::size_t count, std::vector<PieceCorner>& corners) {
  const SideCut& cut = out.side_cuts[out.side_cut_of[side]];
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t vertex = cut.start == from ? cut.first_new + static_cast<std::uint32_t>(j)
                                                   : cut.first_new + static_cast<std::uint32_t>(count - 1 - j);
    const float along = cut.start == from ? out.fractions[vertex] : 1.0f - out.fractions[vertex];
    corners.push_back({vertex, uv_from + (uv_to - uv_from) * along});
  }
}

Face piece_face(const Output& out, const Face& source, std::span<const PieceCorner> corners) {
  Face face;
  face.id = new_uuid();
  face.material_id = source.material_id;
  face.vertex_ids.reserve(corners.size());
  face.uvs.reserve(corners.size());
  for (const PieceCorner& corner : corners) {
    face.vertex_ids.push_back(out.vertices[corner.vertex].id);
    face.uvs.push_back(corner.uv);
  }
  if (source.paint_grid) {
    std::vector<Vector3> positions;
    for (const PieceCorner& corner : corners) positions.push_back(out.vertices[corner.vertex].position);
    face.paint_grid = resample_cut_face_paint(source.paint_grid, positions, face.uvs);
  }
  return face;
}

// A seed or a step of a ring walk: `side` entered from a to b.
struct RingStep {
  std::uint32_t a, b, side;
};

// What the stages of one loop cut share.
struct LoopCutState {
  const Mesh& mesh;
  const FaceCorners& corners;
  const Walk& walk;
  std::vector<float> cuts;  // the fractions of every cut side, from its start
  bool symmetric = false;
  std::vector<std::uint8_t> seen;  // per side: seeded or queued
  Output out;
  std::vector<PlannedQuad> plan;
  std::vector<std::uint8_t> planned;  // per face

  std::uint32_t side_of(std::uint32_t u, std::uint32_t v) const {
    return walk.side_table.find(PairIndexTable::key(u, v));
  }

  // The side of corners u, v when it was cut, else kNoIndex.
  std::uint32_t cut_side(std::uint32_t u, std::uint32_t v) const {
    if (u == kNoIndex || v == kNoIndex) return kNoIndex;
    const std::uint32_t side = side_of(u, v);
    return side == kNoIndex ? kNoIndex : out.side_cut_of[side];
  }

  // Registers the cut of `side` walked from `from` to `to`. A side already
  // cut from its other end takes the same vertices only when the cuts are
  // symmetric; otherwise the ring comes back onto itself turned over (a
  // Moebius strip) and no consistent cut exists.
  bool register_side(std::uint32_t side, std::uint32_t from, std::uint32_t to) {
    if (out.side_cut_of[side] != kNoIndex) {
      return out.side_cuts[out.side_cut_of[side]].start == from || symmetric;
    }
    out.side_cut_of[side] = static_cast<std::uint32_t>(out.side_cuts.size());
    out.side_cuts.push_back({from, to, static_cast<std::uint32_t>(out.vertices.size())});
    const Vector3 p = mesh.vertices[from].position;
    const Vector3 q = mesh.vertices[to].position;
    for (const float t : cuts) {
      out.vertices.push_back({new_uuid(), p + (q - p) * t});
      out.fractions.push_back(t);
    }
    return true;
  }
};

// Seeds, in edge-list order, each walked in its stored direction.
std::vector<RingStep> collect_ring_seeds(LoopCutState& cut, const IdSet& edge_ids, const VertexSlots& slots) {
  std::vector<RingStep> seeds;
  for (const Edge& edge : cut.mesh.edges) {
    if (edge.vertex_ids.size() != 2 || !edge_ids.contains(edge.id)) continue;
    const std::uint32_t a = slots.find(edge.vertex_ids[0]);
    const std::uint32_t b = slots.find(edge.vertex_ids[1]);
    if (a == kNoIndex || b == kNoIndex || a == b) continue;
    const std::uint32_t side = cut.side_of(a, b);
    if (side == kNoIndex) continue;
    cut.seen[side] = 1;
    seeds.push_back({a, b, side});
  }
  return seeds;
}

// Plans the quads across `step` not planned yet, cutting their entry and
// opposite sides, and queues the opposite sides not seen yet (the step is a
// copy: the queue it came from grows). False when a side cannot be cut
// consistently.
bool plan_quads_across(LoopCutState& cut, RingStep step, std::vector<RingStep>& queue) {
  const Output& out = cut.out;
  const Walk& walk = cut.walk;
  if (out.side_cut_of[step.side] != kNoIndex && out.side_cuts[out.side_cut_of[step.side]].start == step.b) {
    std::swap(step.a, step.b);
  }
  for (std::uint32_t r = walk.side_quad_offsets[step.side]; r < walk.side_quad_offsets[step.side + 1]; ++r) {
    const std::uint32_t f = walk.side_quads[r];
    if (cut.planned[f]) continue;
    const auto& sides = walk.quad_sides[f];
    const auto l = static_cast<std::uint32_t>(std::find(sides.begin(), sides.end(), step.side) - sides.begin());
    const auto c = cut.corners.of(f);
    std::uint32_t o0 = c[(l + 3) % 4], o1 = c[(l + 2) % 4];
    if (step.a == c[(l + 1) % 4] && step.b == c[l]) {
      std::swap(o0, o1);  // entered against the winding
    } else if (!(step.a == c[l] && step.b == c[(l + 1) % 4])) {
      continue;
    }
    const std::uint32_t opposite = sides[(l + 2) % 4];
    if (!cut.register_side(step.side, step.a, step.b) || !cut.register_side(opposite, o0, o1)) return false;
    cut.planned[f] = 1;
    cut.plan.push_back({f, l});
    detail::outer_step(cut.plan.size(), cut.mesh.faces.size(), 0.0f, 0.3f);
    if (!cut.seen[opposite]) {
      cut.seen[opposite] = 1;
      queue.push_back({o0, o1, opposite});
    }
  }
  return true;
}

// Each seed's rings are walked to their ends before the next seed, so a
// later seed on a ring already cut takes that ring's rail instead of
// meeting it head-on.
bool plan_rings(LoopCutState& cut, std::span<const RingStep> seeds) {
  std::vector<RingStep> queue;
  for (const RingStep& seed : seeds) {
    queue.assign(1, seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      if (!plan_quads_across(cut, queue[head], queue)) return false;
    }
  }
  return true;
}

// Faces the rings pass by keep their shape but take the new vertices of
// their cut sides as corners: a ring ending at a triangle, an n-gon or a
// quad of another ring leaves no T-junction.
void thread_passed_faces(const LoopCutState& cut, std::vector<Face>& faces) {
  const Mesh& mesh = cut.mesh;
  const std::size_t k = cut.cuts.size();
  std::vector<PieceCorner> ring;
  for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.3f, 0.5f);
    if (cut.planned[f]) continue;
    const Face& face = mesh.faces[f];
    const auto c = cut.corners.of(f);
    const std::size_t n = c.size();
    bool touched = false;
    for (std::size_t i = 0; i < n && n >= 2 && !touched; ++i) touched = cut.cut_side(c[i], c[(i + 1) % n]) != kNoIndex;
    if (!touched) {
      faces.push_back(face);
      continue;
    }
    const std::vector<Vector2> uvs = face_corner_uvs(face);
    Face threaded = face;
    threaded.vertex_ids.clear();
    threaded.uvs.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t next = (i + 1) % n;
      threaded.vertex_ids.push_back(face.vertex_ids[i]);
      threaded.uvs.push_back(uvs[i]);
      if (cut.cut_side(c[i], c[next]) == kNoIndex) continue;
      ring.clear();
      append_side_vertices(cut.out, cut.side_of(c[i], c[next]), c[i], uvs[i], uvs[next], k, ring);
      for (const PieceCorner& corner : ring) {
        threaded.vertex_ids.push_back(cut.out.vertices[corner.vertex].id);
        threaded.uvs.push_back(corner.uv);
      }
    }
    faces.push_back(std::move(threaded));
  }
}

// Each planned quad becomes k + 1 strips across its rail, in its own
// winding; its uncut sides take the new vertices of crossing rings.
void split_planned_quads(const LoopCutState& cut, std::vector<Face>& faces) {
  const Output& out = cut.out;
  const std::size_t k = cut.cuts.size();
  std::vector<PieceCorner> rail_p, rail_q, right, left, piece;
  for (std::size_t p = 0; p < cut.plan.size(); ++p) {
    detail::outer_step(p, cut.plan.size(), 0.5f, 0.8f);
    const PlannedQuad& entry = cut.plan[p];
    const Face& face = cut.mesh.faces[entry.face];
    const auto c = cut.corners.of(entry.face);
    const std::vector<Vector2> face_uvs = face_corner_uvs(face);
    std::array<PieceCorner, 4> q{};
    for (std::uint32_t i = 0; i < 4; ++i) q[i] = {c[(entry.rotation + i) % 4], face_uvs[(entry.rotation + i) % 4]};
    rail_p.clear();
    rail_q.clear();
    right.clear();
    left.clear();
    const auto walk_side = [&](const PieceCorner& from, const PieceCorner& to, std::vector<PieceCorner>& list) {
      append_side_vertices(out, cut.side_of(from.vertex, to.vertex), from.vertex, from.uv, to.uv, k, list);
    };
    walk_side(q[0], q[1], rail_p);
    walk_side(q[3], q[2], rail_q);
    if (cut.cut_side(q[1].vertex, q[2].vertex) != kNoIndex) walk_side(q[1], q[2], right);
    if (cut.cut_side(q[3].vertex, q[0].vertex) != kNoIndex) walk_side(q[3], q[0], left);
    piece = {q[0], rail_p[0], rail_q[0], q[3]};
    piece.insert(piece.end(), left.begin(), left.end());
    faces.push_back(piece_face(out, face, piece));
    for (std::size_t j = 0; j + 1 < k; ++j) {
      piece = {rail_p[j], rail_p[j + 1], rail_q[j + 1], rail_q[j]};
      faces.push_back(piece_face(out, face, piece));
    }
    piece = {rail_p[k - 1], q[1]};
    piece.insert(piece.end(), right.begin(), right.end());
    piece.push_back(q[2]);
    piece.push_back(rail_q[k - 1]);
    faces.push_back(piece_face(out, face, piece));
  }
}

}  // namespace

std::optional<MeshEditResult> loop_cut(const Mesh& mesh, const IdSet& edge_ids, float position, bool mirror) {
  if (!std::isfinite(position) || edge_ids.empty()) return std::nullopt;
  std::vector<float> cuts = cut_fractions(position, mirror);
  const bool symmetric = cuts_are_symmetric(cuts);

  const VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const FaceCorners corners(mesh.faces, slots);
  PairIndexTable side_table(corners.corners.size() + 16);
  Walk walk{mesh, corners, side_table, {}, {}, {}, 0};
  index_quad_sides(walk);

  LoopCutState cut{.mesh = mesh,
                   .corners = corners,
                   .walk = walk,
                   .cuts = std::move(cuts),
                   .symmetric = symmetric,
                   .seen = std::vector<std::uint8_t>(walk.side_count, 0),
                   .out = {},
                   .plan = {},
                   .planned = {}};
  const std::vector<RingStep> seeds = collect_ring_seeds(cut, edge_ids, slots);
  if (seeds.empty()) return std::nullopt;

  cut.out.vertices = mesh.vertices;
  cut.out.fractions.assign(mesh.vertices.size(), 0.0f);
  cut.out.side_cut_of.assign(walk.side_count, kNoIndex);
  cut.planned.assign(mesh.faces.size(), 0);
  if (!plan_rings(cut, seeds) || cut.plan.empty()) return std::nullopt;

  const std::size_t k = cut.cuts.size();
  MeshEditResult result;
  result.mesh.id = mesh.id;
  result.mesh.edges = mesh.edges;
  result.mesh.faces.reserve(mesh.faces.size() + cut.plan.size() * k);
  thread_passed_faces(cut, result.mesh.faces);
  split_planned_quads(cut, result.mesh.faces);
  const std::size_t first_piece = result.mesh.faces.size() - cut.plan.size() * (k + 1);
  for (std::size_t i = first_piece; i < result.mesh.faces.size(); ++i) {
    result.element_ids.insert(result.mesh.faces[i].id);
  }
  result.mesh.vertices = std::move(cut.out.vertices);
  detail::stage_step(0.8f);
  sync_mesh_edges(result.mesh);
  return result;
}

IdSet faces_to_loop_cut_edges(const Mesh& mesh, const IdSet& face_ids) {
  EdgeKeyMap<std::uint64_t> counts;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() != 4 || !face_ids.contains(face.id)) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) ++counts[key];
  }
  if (counts.empty()) return {};
  return shared_edge_ids(std::move(counts), index_edges_by_vertex_pair(mesh.edges));
}

bool loop_cut_has_seed(const Mesh& mesh, const IdSet& edge_ids) {
  if (edge_ids.empty()) return false;
  EdgeKeySet seeds;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && edge_ids.contains(edge.id)) {
      seeds.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    }
  }
  if (seeds.empty()) return false;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() != 4) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) {
      if (seeds.contains(key)) return true;
    }
  }
  return false;
}

}  // namespace rulka
