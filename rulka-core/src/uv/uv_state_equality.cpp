/*
 * Decides whether two UV maps, workspaces or meshes hold the same values, without changing either.
 * Each comparison is built from smaller ones, down to `same` on single numbers. List order counts:
 * two meshes with the same faces in another order are not the same.
 */
#include "rulka/core/uv/uv_state_equality.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace rulka {
namespace {

// The first test lets 0.0 match -0.0, whose bits differ. The second lets a NaN match a NaN of the
// same bits, which == never does, so data holding a NaN still equals its own copy.
bool same(float a, float b) { return a == b || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(Vector2 a, Vector2 b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(Vector3 a, Vector3 b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); }

template <class T, class Same>
bool same_lists(const std::vector<T>& a, const std::vector<T>& b, Same&& same_item) {
  // With both ends given, lists of different length compare false and neither is read past its
  // end.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_item);
}

bool same_points(const std::vector<Vector2>& a, const std::vector<Vector2>& b) {
  return same_lists(a, b, [](Vector2 x, Vector2 y) { return same(x, y); });
}

bool same_map(const UvMap& a, const UvMap& b) {
  return a.id == b.id && a.name == b.name && a.seam_edges == b.seam_edges &&
         same_uv_coordinates(a.face_coordinates, b.face_coordinates);
}

bool same_vertex(const Vertex& a, const Vertex& b) { return a.id == b.id && same(a.position, b.position); }

bool same_edge(const Edge& a, const Edge& b) {
  return a.id == b.id && a.vertex_ids == b.vertex_ids && same(a.crease, b.crease);
}

bool same_face(const Face& a, const Face& b) {
  return a.id == b.id && a.vertex_ids == b.vertex_ids && a.material_id == b.material_id &&
         a.paint_grid == b.paint_grid && same_points(a.uvs, b.uvs);
}

}  // namespace

bool same_uv_coordinates(const std::map<Uuid, std::vector<Vector2>>& a, const std::map<Uuid, std::vector<Vector2>>& b) {
  // Both maps iterate in id order, so equal maps line up entry by entry.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && same_points(x.second, y.second); });
}

bool same_uv_workspace(const UvWorkspace& a, const UvWorkspace& b) {
  return a.active_map_id == b.active_map_id && a.material_atlas == b.material_atlas &&
         same_lists(a.maps, b.maps, same_map);
}

bool same_mesh_values(const Mesh& a, const Mesh& b) {
  return a.id == b.id && same_lists(a.vertices, b.vertices, same_vertex) && same_lists(a.edges, b.edges, same_edge) &&
         same_lists(a.faces, b.faces, same_face);
}

}  // namespace rulka
