/*
 * Copies edges and faces onto new vertices and welds face corners together, all driven by id maps.
 * For a copy, fresh_vertex_id_map comes first, and its old-to-new map then feeds the remaps, which
 * refuse an element if any of its vertices is unmapped. Welding instead drops unmapped corners and
 * keeps the face's own id.
 */
#include "rulka/core/topology/element_copies.hpp"

#include <algorithm>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {
namespace {

std::optional<std::vector<Uuid>> map_all(std::span<const Uuid> ids, const IdMap<Uuid>& id_map) {
  std::vector<Uuid> mapped;
  mapped.reserve(ids.size());
  for (const Uuid& id : ids) {
    const auto found = id_map.find(id);
    if (found == id_map.end()) return std::nullopt;
    mapped.push_back(found->second);
  }
  return mapped;
}

// Works on its own copy because sorting, which brings equal ids together, would destroy the
// caller's corner order.
bool pairwise_distinct(std::vector<Uuid> ids) {
  std::ranges::sort(ids);
  return std::ranges::adjacent_find(ids) == ids.end();
}

}  // namespace

IdMap<Uuid> fresh_vertex_id_map(std::span<const Vertex> vertices) {
  IdMap<Uuid> map;
  map.reserve(vertices.size());
  for (const Vertex& vertex : vertices) map.insert_or_assign(vertex.id, new_uuid());
  return map;
}

std::optional<Face> remap_face_to_new_vertices(const Face& face, const IdMap<Uuid>& id_map) {
  auto corners = map_all(face.vertex_ids, id_map);
  if (!corners) return std::nullopt;
  // Copying the whole face first carries over the fields not replaced below, such as UVs and
  // material.
  Face copy = face;
  copy.id = new_uuid();
  copy.vertex_ids = std::move(*corners);
  return copy;
}

std::optional<Edge> remap_edge_to_new_vertices(const Edge& edge, const IdMap<Uuid>& id_map) {
  auto ends = map_all(edge.vertex_ids, id_map);
  if (!ends) return std::nullopt;
  return Edge{new_uuid(), std::move(*ends), edge.crease};
}

std::vector<Edge> remap_edges_with_fresh_ids(std::span<const Edge> edges, const IdMap<Uuid>& id_map) {
  std::vector<Edge> result;
  result.reserve(edges.size());
  for (const Edge& edge : edges) {
    if (auto copy = remap_edge_to_new_vertices(edge, id_map)) result.push_back(std::move(*copy));
  }
  return result;
}

std::optional<Face> weld_face_through_map(const Face& face, const IdMap<Uuid>& weld_map) {
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  std::vector<Uuid> corners;
  std::vector<Vector2> kept_uvs;
  for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
    const auto found = weld_map.find(face.vertex_ids[i]);
    if (found == weld_map.end()) continue;
    // Neighbouring corners welded to one vertex collapse into the first of them, whose UV is kept.
    if (!corners.empty() && corners.back() == found->second) continue;
    corners.push_back(found->second);
    kept_uvs.push_back(i < uvs.size() ? uvs[i] : Vector2{});
  }
  // The outline is cyclic, so a last corner equal to the first is also a repeat: (A, B, C, A)
  // becomes (A, B, C).
  if (corners.size() >= 2 && corners.front() == corners.back()) {
    corners.pop_back();
    kept_uvs.pop_back();
  }
  // A repeat still left is not between neighbours, as in (A, B, A, C), where the outline touches
  // itself.
  if (corners.size() < 3 || !pairwise_distinct(corners)) return std::nullopt;
  Face welded = face;
  welded.vertex_ids = std::move(corners);
  welded.uvs = std::move(kept_uvs);
  return welded;
}

}  // namespace rulka
