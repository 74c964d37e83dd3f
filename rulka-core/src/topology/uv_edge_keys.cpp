/*
 * Picks edge keys for UV work by selection, by region border or by disagreeing UVs, and supplies
 * UVs per face. The functions reading a map return keys in map order, while selected keys follow
 * the edge list and may repeat.
 */
#include "rulka/core/topology/uv_edge_keys.hpp"

#include <cmath>

#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {
namespace {

bool differ(Vector2 a, Vector2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  // Compares squared distance, so 1e-8 means UVs more than about 0.0001 apart.
  return std::fma(dx, dx, dy * dy) > 1e-8f;
}

}  // namespace

std::vector<EdgeKey> selected_edge_keys(std::span<const Edge> edges, const IdSet& selected_edge_ids) {
  std::vector<EdgeKey> keys;
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() == 2 && selected_edge_ids.contains(edge.id)) {
      keys.push_back(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    }
  }
  return keys;
}

std::vector<EdgeKey> region_boundary_edge_keys(const std::map<EdgeKey, std::vector<Uuid>>& edge_faces,
                                               const std::set<Uuid>& face_ids) {
  std::vector<EdgeKey> keys;
  for (const auto& [key, faces] : edge_faces) {
    std::size_t inside = 0;
    for (const Uuid& face : faces) inside += face_ids.contains(face) ? 1 : 0;
    // Exactly one listed face inside marks the border; an edge with two inside is interior, and an
    // open mesh edge of an inside face counts too.
    if (inside == 1) keys.push_back(key);
  }
  return keys;
}

bool uv_sides_disagree(std::span<const SideUvs> sides) {
  for (std::size_t i = 1; i < sides.size(); ++i) {
    if (differ(sides[i].first, sides[0].first) || differ(sides[i].second, sides[0].second)) return true;
  }
  return false;
}

std::vector<EdgeKey> uv_discontinuous_edge_keys(const std::map<EdgeKey, std::vector<SideUvs>>& side_uvs) {
  std::vector<EdgeKey> keys;
  for (const auto& [key, sides] : side_uvs) {
    if (uv_sides_disagree(sides)) keys.push_back(key);
  }
  return keys;
}

std::vector<std::pair<Uuid, std::vector<Vector2>>> uv_map_face_coordinates(std::span<const Face> faces) {
  std::vector<std::pair<Uuid, std::vector<Vector2>>> result;
  result.reserve(faces.size());
  for (const Face& face : faces) {
    const bool own = face.uvs.size() == face.vertex_ids.size();
    // A UV list that does not match the corner count is replaced by the default layout for that
    // many corners.
    result.emplace_back(face.id, own ? face.uvs : map_default_uv_layout(face.vertex_ids.size()));
  }
  return result;
}

}  // namespace rulka
