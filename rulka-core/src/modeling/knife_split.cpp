/*
 * Splits one face of a mesh in two along a segment. The segment is projected into the face's plane
 * and intersected with its sides, the crossings are woven into a ring of corners, and the two arcs
 * of that ring become the new faces. Everything that can refuse the cut runs before the first
 * write to the mesh, so a refused cut leaves it as it was. The ring-to-face step also serves
 * callers that build a face from a list of ids.
 */
#include "rulka/core/modeling/knife_split.hpp"

#include <algorithm>
#include <cmath>

#include "modeling/corner_checks.hpp"
#include "modeling/knife_split_detail.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

namespace {

// Notation: the face's corners q_k and the segment A2 -> B2 live in the
// face's plane frame; side k runs from q_k to q_(k+1) (the last to the
// first); s is the parameter along the segment (0 at A2), t along the side.
struct KnifeCrossing {
  std::size_t side = 0;
  float t = 0;
  float s = 0;
};

float length_squared2(Vector2 a) { return std::fma(a.x, a.x, a.y * a.y); }

// Solves a2 + d * s = q_k + e * t for each side by cross products. With a2 = (-1, 1), b2 = (3, 1)
// and the side from (2, 0) to (2, 2), the denominator is 8, s = 6 / 8 = 0.75 and t = 4 / 8 = 0.5,
// which is the point (2, 1).
std::vector<KnifeCrossing> find_crossings(std::span<const Vector2> q, Vector2 a2, Vector2 b2) {
  const Vector2 d = b2 - a2;
  const std::size_t n = q.size();
  std::vector<KnifeCrossing> crossings;
  for (std::size_t k = 0; k < n; ++k) {
    const Vector2 e = q[(k + 1) % n] - q[k];
    const float denominator = cross2(d, e);
    if (!(std::fabs(denominator) > 1e-4f)) continue;  // parallel to the side
    const Vector2 from_a = q[k] - a2;
    float s = cross2(from_a, e) / denominator;
    float t = cross2(from_a, d) / denominator;
    // The small slack keeps a segment that ends right on a side from missing it through rounding;
    // the clamp below then brings both parameters back into 0 to 1.
    const auto within = [](float v) { return v >= -1e-4f && v <= 1.0001f; };
    if (!within(s) || !within(t)) continue;
    s = std::clamp(s, 0.0f, 1.0f);
    t = std::clamp(t, 0.0f, 1.0f);
    // A segment through a corner meets both sides there: count it once.
    const bool repeated = std::any_of(crossings.begin(), crossings.end(), [&](const KnifeCrossing& other) {
      return std::fabs(s - other.s) < 1e-4f || length_squared2((a2 + d * s) - (a2 + d * other.s)) < 9.99999905e-9f;
    });
    if (!repeated) crossings.push_back({k, t, s});
  }
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const KnifeCrossing& x, const KnifeCrossing& y) { return total_order_less(x.s, y.s); });
  return crossings;
}

struct RingEntry {
  Uuid id;
  Vector3 position{};
  Vector2 uv{};
};

// The entries from index `from` to index `to`, inclusive, walking forward and
// wrapping past the end.
std::vector<CornerEntry> ring_slice(std::span<const RingEntry> ring, std::size_t from, std::size_t to) {
  std::vector<CornerEntry> slice;
  // Both indices must lie inside the ring, or the walk would not end. In a ring of six, from 4 to
  // 1 yields 4, 5, 0, 1.
  for (std::size_t i = from;; i = (i + 1) % ring.size()) {
    slice.push_back({ring[i].id, ring[i].position});
    if (i == to) break;
  }
  return slice;
}

std::optional<std::size_t> ring_position_of(std::span<const RingEntry> ring, const Uuid& id) {
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (ring[i].id == id) return i;
  }
  return std::nullopt;
}

// The crease of the edge between a and b, or 0.
float side_crease(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  const EdgeKey key = make_edge_key(a, b);
  // Starting from 0 and keeping the largest value means duplicate edges give the strongest crease
  // and a negative one counts as none.
  float crease = 0;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == key &&
        edge.crease > crease) {
      crease = edge.crease;
    }
  }
  return crease;
}

}  // namespace

// Builds a face wound to agree with the reference normal, without UVs. Repeated neighbours are
// merged first, so A, A, B, C, A becomes A, B, C. Nothing is returned when fewer than three
// corners remain, an id still occurs twice, or the outline has no normal.
std::optional<Face> face_from_corner_ring(std::span<const CornerEntry> entries, Vector3 reference_normal) {
  std::vector<Uuid> ids;
  std::vector<Vector3> positions;
  for (const CornerEntry& entry : entries) {
    if (!ids.empty() && ids.back() == entry.id) continue;
    ids.push_back(entry.id);
    positions.push_back(entry.position);
  }
  // The ring is closed implicitly, so a last corner equal to the first is dropped. One removal is
  // enough, since equal neighbours are already merged.
  if (ids.size() >= 2 && ids.back() == ids.front()) {
    ids.pop_back();
    positions.pop_back();
  }
  if (ids.size() < 3 || !modeling_detail::pairwise_distinct(ids)) return std::nullopt;
  const auto normal = polygon_unit_normal(positions);
  if (!normal) return std::nullopt;
  if (fused_dot(*normal, reference_normal) < 0) std::reverse(ids.begin(), ids.end());
  return new_face_without_uvs(std::move(ids));
}

// The order of the ids decides which way the face looks, because the reference normal is taken
// from those same ids. One id without a position makes the whole call return nothing.
std::optional<Face> build_oriented_face(const IdMap<Vector3>& positions, std::span<const Uuid> ids) {
  const auto normal = polygon_unit_normal(known_positions_of_ids(ids, positions));
  if (!normal) return std::nullopt;
  std::vector<CornerEntry> entries;
  entries.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto found = positions.find(id);
    if (found == positions.end()) return std::nullopt;
    entries.push_back({id, found->second});
  }
  return face_from_corner_ring(entries, *normal);
}

namespace modeling_detail {

// On success the face is replaced by two pieces, and side_vertices lists each vertex created
// inside a side. Neighbouring faces still walk the undivided side; the caller needs that list to
// thread the vertices into them.
std::optional<FaceSplit> split_face_reporting(Mesh& mesh, const Uuid& face_id, Vector3 a, Vector3 b) {
  const auto found = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) { return f.id == face_id; });
  if (found == mesh.faces.end()) return std::nullopt;
  const std::size_t face_index = static_cast<std::size_t>(found - mesh.faces.begin());
  // This reference points into mesh.faces, so everything needed from the face must be read before
  // the erase below.
  const Face& face = *found;
  const std::size_t n = face.vertex_ids.size();

  const VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  std::vector<Vector3> corners;
  corners.reserve(n);
  for (const Uuid& id : face.vertex_ids) {
    const std::uint32_t slot = slots.find(id);
    if (slot == kNoIndex) return std::nullopt;
    corners.push_back(mesh.vertices[slot].position);
  }
  const auto normal = polygon_unit_normal(corners);
  const auto basis = plane_basis_from_points(corners);
  if (!normal || !basis) return std::nullopt;
  const std::vector<Vector2> q = project_points_to_frame(corners, *basis);
  const std::array<Vector3, 2> ends{a, b};
  const std::vector<Vector2> segment = project_points_to_frame(ends, *basis);
  // A segment that runs nearly along the normal shrinks to a point in the plane and has no
  // direction to cut along.
  if (length_squared2(segment[0] - segment[1]) <= 1e-6f) return std::nullopt;

  const std::vector<KnifeCrossing> crossings = find_crossings(q, segment[0], segment[1]);
  // The segment has to cross the outline exactly twice, on different sides. One that ends inside
  // the face, or crosses a concave outline four times, is refused.
  if (crossings.size() != 2 || crossings[0].side == crossings[1].side) return std::nullopt;

  const std::vector<Vector2> uvs = face_corner_uvs(face);
  FaceSplit split;
  std::vector<Vertex> made;
  std::vector<RingEntry> ring;
  std::vector<Uuid> cut;
  ring.reserve(n + 2);
  for (std::size_t k = 0; k < n; ++k) {
    ring.push_back({face.vertex_ids[k], corners[k], uvs[k]});
    for (const KnifeCrossing& crossing : crossings) {
      if (crossing.side != k) continue;
      const std::size_t next = (k + 1) % n;
      // A crossing within a thousandth of the side's length from a corner reuses that corner,
      // which avoids sliver sides. The next corner may not be in the ring yet, so only ids are
      // noted here and their places are looked up once the ring is complete.
      if (crossing.t <= 0.001f) {
        cut.push_back(face.vertex_ids[k]);
      } else if (crossing.t >= 0.999f) {
        cut.push_back(face.vertex_ids[next]);
      } else {
        // Placed on the side in space, not from the point in the plane.
        const Vertex vertex{new_uuid(), corners[k] + (corners[next] - corners[k]) * crossing.t};
        ring.push_back({vertex.id, vertex.position, uvs[k] + (uvs[next] - uvs[k]) * crossing.t});
        made.push_back(vertex);
        split.side_vertices.push_back({vertex.id, face.vertex_ids[k], face.vertex_ids[next], crossing.t});
        cut.push_back(vertex.id);
      }
    }
  }
  if (cut.size() != 2) return std::nullopt;
  const auto first = ring_position_of(ring, cut[0]);
  const auto second = ring_position_of(ring, cut[1]);
  // Two crossings on adjacent sides can snap to the same corner, which leaves nothing to cut.
  if (!first || !second || *first == *second) return std::nullopt;

  // Both slices include both cut corners, so the pieces share the new edge. For a square cut
  // across sides 0 and 2 the ring is q0, m, q1, q2, p, q3, and the slices are m, q1, q2, p and p,
  // q3, q0, m. A cut between neighbouring corners leaves a two-corner slice and is refused.
  std::array<std::optional<Face>, 2> pieces{face_from_corner_ring(ring_slice(ring, *first, *second), *normal),
                                            face_from_corner_ring(ring_slice(ring, *second, *first), *normal)};
  if (!pieces[0] || !pieces[1]) return std::nullopt;

  // Looked up by id, because a piece may have merged or reversed its corners and no longer follows
  // the ring's order.
  IdMap<Vector2> ring_uvs;
  IdMap<Vector3> ring_positions;
  for (const RingEntry& entry : ring) {
    ring_uvs.insert_or_assign(entry.id, entry.uv);
    ring_positions.insert_or_assign(entry.id, entry.position);
  }
  for (auto& piece : pieces) {
    piece->material_id = face.material_id;
    std::vector<Vector3> piece_corners;
    for (const Uuid& id : piece->vertex_ids) {
      piece->uvs.push_back(ring_uvs.at(id));
      piece_corners.push_back(ring_positions.at(id));
    }
    piece->paint_grid = resample_cut_face_paint(face.paint_grid, piece_corners, piece->uvs);
    split.face_ids.insert(piece->id);
  }

  // Both pieces are made: now the mesh changes.
  std::vector<Edge> halves;
  // The crease is read while the edge of the undivided side is still in the mesh. Both halves
  // inherit it in full: 0.5 on the side gives 0.5 on each.
  for (const SideVertex& side : split.side_vertices) {
    const float crease = side_crease(mesh, side.side_start, side.side_end);
    if (crease > 0) {
      halves.push_back({new_uuid(), {side.side_start, side.vertex}, crease});
      halves.push_back({new_uuid(), {side.vertex, side.side_end}, crease});
    }
  }
  mesh.vertices.insert(mesh.vertices.end(), made.begin(), made.end());
  // The pieces go to the end, so later faces move down one index: splitting the first of three
  // faces leaves the other two, then the pieces.
  mesh.faces.erase(mesh.faces.begin() + static_cast<std::ptrdiff_t>(face_index));
  mesh.faces.push_back(std::move(*pieces[0]));
  mesh.faces.push_back(std::move(*pieces[1]));
  mesh.edges.insert(mesh.edges.end(), halves.begin(), halves.end());
  sync_mesh_edges(mesh);
  return split;
}

}  // namespace modeling_detail

// Returns the ids of the two pieces, or an empty set when the cut is refused. The created side
// vertices are not reported here.
IdSet split_face_along_segment(Mesh& mesh, const Uuid& face_id, Vector3 a, Vector3 b) {
  auto split = modeling_detail::split_face_reporting(mesh, face_id, a, b);
  if (!split) return {};
  return std::move(split->face_ids);
}

}  // namespace rulka
