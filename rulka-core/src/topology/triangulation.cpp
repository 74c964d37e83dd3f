#include "rulka/core/topology/triangulation.hpp"

#include <array>

#include "mesh/index_tables.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {
namespace {

using Triple = std::array<std::size_t, 3>;

void split_into(const Face& face, const std::vector<Vector3>& p, std::vector<Triple>& triangles) {
  const std::size_t n = face.vertex_ids.size();
  triangles.clear();
  if (n == 4) {
    const float d02 = fused_length_squared(p[0] - p[2]);
    const float d13 = fused_length_squared(p[1] - p[3]);
    if (d02 <= d13) {
      triangles = {{0, 1, 2}, {0, 2, 3}};
    } else {
      triangles = {{1, 2, 3}, {1, 3, 0}};
    }
    return;
  }
  for (std::size_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
}

}  // namespace

std::optional<std::vector<Uuid>> vertex_ids_at_indices(std::span<const std::size_t> indices, const Face& face) {
  std::vector<Uuid> ids;
  ids.reserve(indices.size());
  for (const std::size_t i : indices) {
    if (i >= face.vertex_ids.size()) return std::nullopt;
    ids.push_back(face.vertex_ids[i]);
  }
  return ids;
}

std::optional<TriangulationResult> triangulate_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty()) return std::nullopt;
  // Vertex id -> its last vertex's position, in a flat table: the corner
  // look-ups are the hot loop on large meshes.
  detail::IdIndexTable vertex_index(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) vertex_index.assign(mesh.vertices[i].id, i);
  const auto resolve = [&](const Face& face) -> std::optional<std::vector<Vector3>> {
    std::vector<Vector3> corners;
    corners.reserve(face.vertex_ids.size());
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t i = vertex_index.find(id);
      if (i == detail::kNoIndex) return std::nullopt;
      corners.push_back(mesh.vertices[i].position);
    }
    return corners;
  };
  TriangulationResult result;
  result.mesh.id = mesh.id;
  result.mesh.vertices = mesh.vertices;
  result.mesh.edges = mesh.edges;
  result.mesh.faces.reserve(mesh.faces.size());
  std::vector<Triple> triangles;
  for (const Face& face : mesh.faces) {
    std::optional<std::vector<Vector3>> corners;
    if (face.vertex_ids.size() >= 4 && face_ids.contains(face.id)) corners = resolve(face);
    if (!corners) {
      result.mesh.faces.push_back(face);
      continue;
    }
    split_into(face, *corners, triangles);
    const std::vector<Vector2> uvs = face_corner_uvs(face);
    for (const Triple& t : triangles) {
      Face triangle;
      triangle.id = new_uuid();
      triangle.vertex_ids = *vertex_ids_at_indices(t, face);
      triangle.uvs = {uvs[t[0]], uvs[t[1]], uvs[t[2]]};
      triangle.material_id = face.material_id;
      triangle.paint_grid = face.paint_grid;
      result.triangle_ids.insert(triangle.id);
      result.mesh.faces.push_back(std::move(triangle));
    }
  }
  if (result.triangle_ids.empty()) return std::nullopt;
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
