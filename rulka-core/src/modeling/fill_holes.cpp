#include "rulka/core/modeling/fill_holes.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/topology/edge_walk_helpers.hpp"
#include "rulka/core/topology/hard_edges.hpp"
#include "rulka/core/topology/loop_chaining.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka {
namespace {

std::optional<Face> triangle_if_nondegenerate(const Uuid& a, const Uuid& b, const Uuid& c,
                                              const IdMap<Vector3>& positions);

using Triangle = std::array<std::size_t, 3>;

std::vector<Edge> edges_in_set(const Mesh& mesh, const IdSet& ids) {
  std::vector<Edge> edges;
  for (const Edge& edge : mesh.edges) {
    if (ids.contains(edge.id)) edges.push_back(edge);
  }
  return edges;
}

// Lookups shared by every group of one call.
struct FillContext {
  const Mesh& mesh;
  IdMap<Vector3> positions;
  IdMap<const Edge*> edges_by_id;
  EdgeKeyMap<std::vector<std::uint32_t>> key_faces;  // faces with that side, each once, in mesh order
  IdMap<std::vector<std::uint32_t>> vertex_faces;    // faces with that corner, each once

  explicit FillContext(const Mesh& m)
      : mesh(m), positions(index_vertex_positions(m.vertices)), edges_by_id(index_edges_by_id(m.edges)) {
    for (std::uint32_t f = 0; f < m.faces.size(); ++f) {
      const auto& corners = m.faces[f].vertex_ids;
      for (const Uuid& id : corners) {
        auto& list = vertex_faces[id];
        if (list.empty() || list.back() != f) list.push_back(f);
      }
      if (corners.size() < 2) continue;
      for (const EdgeKey& key : next_face_edge_key(corners)) {
        auto& list = key_faces[key];
        if (list.empty() || list.back() != f) list.push_back(f);
      }
    }
  }

  // Some face has exactly the loop's vertex set.
  bool already_closed(const std::vector<Uuid>& loop) const {
    const auto found = vertex_faces.find(loop.front());
    if (found == vertex_faces.end()) return false;
    const IdSet members(loop.begin(), loop.end());
    for (const std::uint32_t f : found->second) {
      const auto& corners = mesh.faces[f].vertex_ids;
      const IdSet distinct(corners.begin(), corners.end());
      if (distinct.size() == members.size() &&
          std::ranges::all_of(distinct, [&](const Uuid& id) { return members.contains(id); })) {
        return true;
      }
    }
    return false;
  }

  // Per loop side (a, b) and per face having it: -1 when the face walks it
  // a->b (the new face would run along it), +1 when b->a. Below 0 the loop
  // is reversed, so the new face walks shared sides against the majority.
  int orientation_vote(const std::vector<Uuid>& loop) const {
    int vote = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Uuid& a = loop[i];
      const Uuid& b = loop[(i + 1) % loop.size()];
      const auto found = key_faces.find(make_edge_key(a, b));
      if (found == key_faces.end()) continue;
      for (const std::uint32_t f : found->second) {
        const auto& corners = mesh.faces[f].vertex_ids;
        for (std::size_t k = 0; k < corners.size(); ++k) {
          const Uuid& c = corners[k];
          const Uuid& d = corners[(k + 1) % corners.size()];
          if (c == a && d == b) {
            --vote;
            break;
          }
          if (c == b && d == a) {
            ++vote;
            break;
          }
        }
      }
    }
    return vote;
  }
};

// Convex in its plane: every corner turns the same way, corners whose turn
// (sine of the angle) is within 1e-4 ignored. No plane coordinates: passed.
bool loop_is_convex(std::span<const Vector3> points) {
  const auto coords = planar_coords_of_points(points);
  if (!coords) return true;
  const std::size_t n = coords->size();
  int reference = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Vector2 p = (*coords)[(k + n - 1) % n];
    const Vector2 c = (*coords)[k];
    const Vector2 q = (*coords)[(k + 1) % n];
    const double e1x = double(c.x) - p.x, e1y = double(c.y) - p.y;
    const double e2x = double(q.x) - c.x, e2y = double(q.y) - c.y;
    const double turn = e1x * e2y - e1y * e2x;
    const double tolerance = 1e-4 * std::hypot(e1x, e1y) * std::hypot(e2x, e2y);
    if (std::fabs(turn) <= tolerance) continue;
    if (reference == 0) {
      reference = turn > 0 ? 1 : -1;
    } else if (turn * reference < -tolerance) {
      return false;
    }
  }
  return true;
}

bool loop_is_flat(std::span<const Vector3> points, Vector3 normal) {
  const Vector3 p0 = points.front();
  for (const Vector3& p : points) {
    const float d = std::fma(p.x - p0.x, normal.x, std::fma(p.y - p0.y, normal.y, (p.z - p0.z) * normal.z));
    if (std::fabs(d) > 0.001f) return false;  // NaN passes
  }
  return true;
}

std::vector<Triangle> fan(std::size_t n) {
  std::vector<Triangle> triangles;
  for (std::size_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
  return triangles;
}

void triangulate_loop(std::vector<Uuid> ids, std::span<const Vector3> points, const IdMap<Vector3>& positions,
                      std::vector<Face>& out) {
  std::vector<Vector2> pts = planar_coords_of_points(points).value_or(std::vector<Vector2>{});
  std::vector<Triangle> triangles;
  if (pts.size() != ids.size()) {
    triangles = fan(ids.size());
  } else {
    double area = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Vector2 a = pts[i], b = pts[(i + 1) % pts.size()];
      area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (0.5 * area < 0) {
      std::ranges::reverse(ids);
      std::ranges::reverse(pts);
    }
    triangles = ear_clip_polygon(pts);
    if (triangles.empty()) triangles = fan(ids.size());
  }
  for (const Triangle& t : triangles) {
    if (auto face = triangle_if_nondegenerate(ids[t[0]], ids[t[1]], ids[t[2]], positions)) {
      out.push_back(std::move(*face));
    }
  }
}

void close_group(const FillContext& context, std::span<const Uuid> group, std::vector<Face>& out) {
  std::vector<std::pair<Uuid, Uuid>> pairs;
  for (const Uuid& id : group) {
    const auto found = context.edges_by_id.find(id);
    if (found == context.edges_by_id.end() || found->second->vertex_ids.size() != 2) continue;
    pairs.emplace_back(found->second->vertex_ids[0], found->second->vertex_ids[1]);
  }
  auto chained = chain_edge_pairs_into_loop(pairs);
  if (!chained) return;
  std::vector<Uuid> loop = std::move(*chained);
  if (context.already_closed(loop)) return;
  if (context.orientation_vote(loop) < 0) std::ranges::reverse(loop);
  const auto resolved = collect_vertex_positions(loop, context.positions);
  if (!resolved) return;
  const std::vector<Vector3>& points = *resolved;
  const auto normal = polygon_unit_normal(points);
  if (!normal) return;
  if (loop.size() <= 4 || (loop_is_convex(points) && loop_is_flat(points, *normal))) {
    out.push_back(new_face_polygon_uvs(std::move(loop)));
    return;
  }
  triangulate_loop(std::move(loop), points, context.positions, out);
}

// A triangle face (a, b, c) with the circle corner layout, or nothing when
// two ids repeat, a position is missing or its area is at most 1e-6 (or not
// a number).
std::optional<Face> triangle_if_nondegenerate(const Uuid& a, const Uuid& b, const Uuid& c,
                                              const IdMap<Vector3>& positions) {
  if (a == b || b == c || a == c) return std::nullopt;
  const auto pa = positions.find(a), pb = positions.find(b), pc = positions.find(c);
  if (pa == positions.end() || pb == positions.end() || pc == positions.end()) return std::nullopt;
  const Vector3 n = cross(pb->second - pa->second, pc->second - pa->second);
  const float area = 0.5f * std::sqrt(dot(n, n));
  if (!(area > 1e-6f)) return std::nullopt;
  return new_face_polygon_uvs({a, b, c});
}

// The shared core: each group (edge ids, in group order) that chains into one
// closed loop, is not already the vertex set of a face and has positions and
// a normal, gets its faces; groups are filled in order. The loop is turned to
// walk each shared side against the majority of the faces already there.
std::optional<MeshEditResult> close_edge_loops(const Mesh& mesh, std::span<const std::vector<Uuid>> groups) {
  const FillContext context(mesh);
  std::vector<Face> added;
  for (const auto& group : groups) close_group(context, group, added);
  if (added.empty()) return std::nullopt;
  MeshEditResult result{mesh, {}};
  result.mesh.faces.reserve(mesh.faces.size() + added.size());
  for (Face& face : added) {
    result.element_ids.insert(face.id);
    result.mesh.faces.push_back(std::move(face));
  }
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace

std::optional<MeshEditResult> fill_all_holes(const Mesh& mesh) {
  const IdSet open = find_open_edges(mesh);
  if (open.empty()) return std::nullopt;
  const auto groups = group_connected_edges(edges_in_set(mesh, open));
  return close_edge_loops(mesh, groups);
}

std::optional<MeshEditResult> fill_holes_touching_selection(const Mesh& mesh, const IdSet& edge_ids) {
  if (edge_ids.empty()) return std::nullopt;
  const IdSet open = find_open_edges(mesh);
  if (open.empty()) return std::nullopt;
  auto groups = group_connected_edges(edges_in_set(mesh, open));
  std::erase_if(groups, [&](const std::vector<Uuid>& group) {
    return std::ranges::none_of(group, [&](const Uuid& id) { return edge_ids.contains(id); });
  });
  if (groups.empty()) return std::nullopt;
  return close_edge_loops(mesh, groups);
}

std::optional<MeshEditResult> fill_selected_edge_chains(const Mesh& mesh, const IdSet& edge_ids) {
  if (edge_ids.empty()) return std::nullopt;
  const std::vector<Edge> chosen = edges_in_set(mesh, edge_ids);
  if (chosen.size() != edge_ids.size()) return std::nullopt;
  const IdMap<const Edge*> by_id = index_edges_by_id(chosen);
  auto groups = group_connected_edges(chosen);
  std::erase_if(groups, [&](const std::vector<Uuid>& group) {
    if (group.size() < 3) return true;
    IdMap<std::uint32_t> uses;
    for (const Uuid& id : group) {
      for (const Uuid& vertex : by_id.at(id)->vertex_ids) ++uses[vertex];
    }
    return !std::ranges::all_of(uses, [](const auto& entry) { return entry.second == 2; });
  });
  if (groups.empty()) return std::nullopt;
  return close_edge_loops(mesh, groups);
}

}  // namespace rulka
