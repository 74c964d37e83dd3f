#include "rulka/core/uv/uv_unfolding.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "face_edge_table.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/geometry/newell_normal.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/uv/uv_fan_area.hpp"
#include "uv_topology_detail.hpp"

namespace rulka {
namespace {

float length(Vector3 v) { return std::sqrt(dot(v, v)); }
float length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

std::optional<std::size_t> corner_of(const Face& face, const Uuid& vertex) {
  for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
    if (face.vertex_ids[i] == vertex) return i;
  }
  return std::nullopt;
}

}  // namespace

Uuid pick_unfold_start_face(const std::set<Uuid>& island_faces, const UvFacesById& faces,
                            const UvVertexPositions& positions) {
  std::optional<Uuid> best;
  float best_area = 0;
  for (const Uuid& id : island_faces) {
    const auto it = faces.find(id);
    const float area =
        it == faces.end() ? 0.0f : polygon_fan_area(known_positions_of_ids(it->second->vertex_ids, positions));
    if (!best) {
      best = id;
      best_area = area;
    } else if (!(std::fabs(area - best_area) <= 1e-6f) && total_order_less(best_area, area)) {
      best = id;
      best_area = area;
    }
  }
  return best.value_or(Uuid{});
}

std::optional<std::vector<Vector2>> layout_face_in_plane(std::span<const Uuid> vertex_ids,
                                                         const UvVertexPositions& positions) {
  if (vertex_ids.empty()) return std::nullopt;
  const std::vector<Vector3> p = known_positions_of_ids(vertex_ids, positions);
  if (p.size() != vertex_ids.size()) return std::nullopt;
  const auto n = compute_newell_normal(p);
  if (!n) return std::nullopt;
  std::optional<Vector3> t;
  for (std::size_t i = 1; i < p.size() && !t; ++i) {
    const float d = length(p[i] - p[0]);
    if (d > 1e-6f) t = (p[i] - p[0]) / d;
  }
  if (!t) return std::nullopt;
  const Vector3 b_raw = cross(*n, *t);
  const float b_length = length(b_raw);
  if (!(b_length > 1e-6f)) return std::nullopt;
  const Vector3 b = b_raw / b_length;
  std::vector<Vector2> uvs;
  uvs.reserve(p.size());
  for (const Vector3& q : p) uvs.push_back({dot(q - p[0], *t), dot(q - p[0], b)});
  return uvs;
}

namespace {

// B laid out beside placed face A so that it meets A exactly along `edge`.
std::optional<std::vector<Vector2>> unfold_face_across_edge(const Face& placed, std::span<const Vector2> placed_uvs,
                                                            const Face& neighbour, const UvEdgeKey& edge,
                                                            const UvVertexPositions& positions) {
  if (placed_uvs.size() != placed.vertex_ids.size() || placed_uvs.empty()) return std::nullopt;
  const auto ca = corner_of(placed, edge.first_vertex_id);
  const auto cb = corner_of(placed, edge.second_vertex_id);
  if (!ca || !cb) return std::nullopt;
  const Vector2 ua = placed_uvs[*ca], ub = placed_uvs[*cb];
  const auto pa = positions.find(edge.first_vertex_id);
  const auto pb = positions.find(edge.second_vertex_id);
  if (pa == positions.end() || pb == positions.end()) return std::nullopt;
  const Vector3 Pa = pa->second;
  const float l3 = length(pb->second - Pa);
  if (!(l3 > 1e-6f)) return std::nullopt;
  const float l2 = length(ub - ua);
  if (!(l2 > 1e-6f)) return std::nullopt;
  const Vector3 e3 = (pb->second - Pa) / l3;
  const Vector2 e2{(ub.x - ua.x) / l2, (ub.y - ua.y) / l2};
  const float s = l2 / l3;

  // The in-plane normal of the hinge that points away from A's centroid.
  Vector2 c{};
  for (const Vector2& uv : placed_uvs) c = c + uv;
  c = c * (1.0f / static_cast<float>(placed_uvs.size()));
  const float side = e2.x * (c.y - ua.y) - e2.y * (c.x - ua.x);
  const Vector2 n_uv = side < 0 || std::isnan(side) ? Vector2{-e2.y, e2.x} : Vector2{e2.y, -e2.x};

  const std::vector<Vector3> q = known_positions_of_ids(neighbour.vertex_ids, positions);
  if (q.size() != neighbour.vertex_ids.size() || q.empty()) return std::nullopt;
  Vector3 cb3{};
  for (const Vector3& p : q) cb3 += p;
  cb3 = cb3 / static_cast<float>(q.size());
  const Vector3 to_centre = cb3 - Pa;
  Vector3 w = to_centre - e3 * dot(to_centre, e3);
  if (!(length(w) > 1e-6f)) {
    const auto nb = compute_newell_normal(q);
    if (!nb) return std::nullopt;
    w = cross(*nb, e3);
  }
  const float w_length = length(w);
  if (!(w_length > 1e-6f)) return std::nullopt;
  const Vector3 w3 = w / w_length;

  std::vector<Vector2> uvs;
  uvs.reserve(q.size());
  for (const Vector3& p : q) {
    const float along = dot(p - Pa, e3), across = dot(p - Pa, w3);
    uvs.push_back({ua.x + s * (along * e2.x + across * n_uv.x), ua.y + s * (along * e2.y + across * n_uv.y)});
  }
  return uvs;
}

}  // namespace

void normalize_island_uvs(UvFaceCoordinates& coordinates, const std::set<Uuid>& face_ids) {
  float min_u = INFINITY, min_v = INFINITY, max_u = -INFINITY, max_v = -INFINITY;
  bool any = false;
  for (const Uuid& id : face_ids) {
    const auto it = coordinates.find(id);
    if (it == coordinates.end()) continue;
    for (const Vector2& c : it->second) {
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
      min_u = std::min(min_u, c.x), min_v = std::min(min_v, c.y);
      max_u = std::max(max_u, c.x), max_v = std::max(max_v, c.y);
      any = true;
    }
  }
  if (!any) return;
  const float k = 1.0f / std::max(std::max(max_u - min_u, max_v - min_v), 1e-6f);
  for (const Uuid& id : face_ids) {
    const auto it = coordinates.find(id);
    if (it == coordinates.end()) continue;
    for (Vector2& c : it->second) c = {(c.x - min_u) * k, (c.y - min_v) * k};
  }
}

UvLayoutResult unwrap_uv_map(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids, bool cut_selection_border,
                             const UvPackOptions& pack_options, bool pack_after) {
  using namespace uv_detail;
  sync_uv_map(map, mesh);
  UvLayoutResult result;
  for (const Face& face : mesh.faces) {
    if (!face_ids || face_ids->contains(face.id)) result.face_ids.insert(face.id);
  }
  const std::set<Uuid>& working = result.face_ids;

  const FaceEdgeTable table = build_face_edge_table(mesh.faces);
  const FaceIdIndex index = build_face_id_index(mesh.faces);
  std::vector<char> in_working(mesh.faces.size(), 0);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) in_working[f] = working.contains(mesh.faces[f].id);

  if (cut_selection_border) {
    for (std::size_t e = 0; e < table.keys.size(); ++e) {
      std::size_t inside = 0;
      for (const std::uint32_t f : table.faces_of_edge(e)) inside += in_working[f] ? 1 : 0;
      if (inside == 1) insert_seam_edge(map, table.keys[e]);
    }
  }

  const UvVertexPositions positions = index_vertex_positions(mesh.vertices);
  UvFacesById faces;
  faces.reserve(mesh.faces.size());
  for (const auto& [id, f] : index.sorted) faces.emplace(id, &mesh.faces[f]);
  const std::vector<char> seams = edge_flags_of(table, map.seam_edges);
  const std::vector<UvIsland> islands = compute_islands(table, index, mesh, map, &working, false);

  // Per canonical face index: its island, and its new coordinates.
  std::vector<std::uint32_t> island_of(mesh.faces.size(), UINT32_MAX);
  for (std::size_t i = 0; i < islands.size(); ++i) {
    for (const Uuid& id : islands[i].face_ids) island_of[*index.find(id)] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::optional<std::vector<Vector2>>> laid(mesh.faces.size());

  struct Candidate {
    std::uint32_t rank;  // of the neighbour's id
    std::uint32_t edge;  // key index, keys ascending
    auto operator<=>(const Candidate&) const = default;
  };
  std::vector<Candidate> candidates;
  std::deque<std::uint32_t> queue;
  detail::stage_step(0.1f);
  // Steps count the faces taken from the queue: one island may be the whole mesh.
  std::size_t faces_done = 0;
  for (std::size_t i = 0; i < islands.size(); ++i) {
    const std::uint32_t start = *index.find(pick_unfold_start_face(islands[i].face_ids, faces, positions));
    auto start_uvs = layout_face_in_plane(mesh.faces[start].vertex_ids, positions);
    if (!start_uvs) continue;
    laid[start] = std::move(start_uvs);
    queue.assign(1, start);
    while (!queue.empty()) {
      detail::outer_step(faces_done++, mesh.faces.size(), 0.1f, 0.6f);
      const std::uint32_t current = queue.front();
      queue.pop_front();
      candidates.clear();
      for (const std::uint32_t e : table.edges_of_face(current)) {
        if (seams[e]) continue;
        for (const std::uint32_t other : table.faces_of_edge(e)) {
          const std::uint32_t c = index.canonical[other];
          if (c == current || island_of[c] != i) continue;
          candidates.push_back({index.rank[c], e});
        }
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (const Candidate& candidate : candidates) {
        const std::uint32_t f = index.sorted[candidate.rank].second;
        if (laid[f]) continue;
        auto uvs = unfold_face_across_edge(mesh.faces[current], *laid[current], mesh.faces[f],
                                           table.keys[candidate.edge], positions);
        if (!uvs) continue;
        laid[f] = std::move(uvs);
        queue.push_back(f);
      }
    }
    for (const Uuid& id : islands[i].face_ids) {
      const std::uint32_t f = *index.find(id);
      if (!laid[f]) laid[f] = layout_face_in_plane(mesh.faces[f].vertex_ids, positions);
    }
  }

  // Sides that came apart, among the faces laid out.
  std::vector<const std::vector<Vector2>*> laid_of_face(mesh.faces.size(), nullptr);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const std::uint32_t c = index.canonical[f];
    if (in_working[f] && laid[c] && laid[c]->size() == mesh.faces[f].vertex_ids.size()) laid_of_face[f] = &*laid[c];
  }
  detail::stage_step(0.6f);
  const std::vector<char> cuts = discontinuous_edge_flags(table, mesh.faces, laid_of_face);

  // Seams did not change since the islands were found, so they still hold.
  for (const auto& [id, f] : index.sorted) {
    if (laid[f]) map.face_coordinates[id] = std::move(*laid[f]);
  }
  for (const UvIsland& island : islands) normalize_island_uvs(map.face_coordinates, island.face_ids);
  for (std::size_t e = 0; e < cuts.size(); ++e) {
    if (cuts[e]) insert_seam_edge(map, table.keys[e]);
  }
  if (pack_after) {
    ProgressStage stage(0.7f, 1.0f);
    result.pack = pack_uv_islands(map, mesh, &working, pack_options);
  }
  return result;
}

}  // namespace rulka
