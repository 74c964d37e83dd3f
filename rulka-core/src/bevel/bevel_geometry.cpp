#include "rulka/core/bevel/bevel_geometry.hpp"

#include <algorithm>
#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

Vector3 mesh_vertex_centroid(const Mesh& mesh) {
  Vector3 sum{};
  for (const auto& vertex : mesh.vertices) sum += vertex.position;
  if (mesh.vertices.empty()) return sum;
  return sum / static_cast<float>(mesh.vertices.size());
}

BevelGeometry new_bevel_geometry(const Mesh& mesh, bool with_positions) {
  BevelGeometry geometry;
  geometry.centroid = mesh_vertex_centroid(mesh);
  if (with_positions) {
    geometry.positions.reserve(mesh.vertices.size());
    for (const auto& vertex : mesh.vertices) geometry.positions[vertex.id] = vertex.position;
  }
  return geometry;
}

void add_vertex(BevelGeometry& geometry, const Vertex& vertex) {
  geometry.positions[vertex.id] = vertex.position;
  geometry.vertices.push_back(vertex);
}

Vertex add_vertex_at(BevelGeometry& geometry, Vector3 position) {
  Vertex vertex{new_uuid(), position};
  add_vertex(geometry, vertex);
  return vertex;
}

void add_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material) {
  Face face = new_face(std::move(ids));
  face.material_id = material;
  geometry.faces.push_back(std::move(face));
}

void add_outward_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material) {
  std::vector<Vector3> points;
  points.reserve(ids.size());
  for (const auto& id : ids) points.push_back(geometry.positions.at(id));
  const auto normal = polygon_unit_normal(points);
  if (!normal) return;
  Vector3 mean{};
  for (const auto& point : points) mean += point;
  mean = mean / static_cast<float>(points.size());
  if (dot(*normal, mean - geometry.centroid) < 0.0f) std::reverse(ids.begin(), ids.end());
  Face face = new_face_polygon_uvs(std::move(ids));
  face.material_id = material;
  geometry.faces.push_back(std::move(face));
}

namespace {

void index_face_sides(BevelSideIndex& index, const Face& face, std::size_t face_index) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3) return;
  for (std::size_t i = 0; i < n; ++i) {
    index.faces_by_side[make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n])].push_back(face_index);
  }
}

bool has_consecutive(const Face& face, const Uuid& a, const Uuid& b) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = face.vertex_ids[i];
    const auto& y = face.vertex_ids[(i + 1) % n];
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> first_face_with_side(BevelGeometry& geometry, const Uuid& a, const Uuid& b) {
  auto& index = geometry.side_index;
  for (; index.indexed_faces < geometry.faces.size(); ++index.indexed_faces) {
    index_face_sides(index, geometry.faces[index.indexed_faces], index.indexed_faces);
  }
  const auto found = index.faces_by_side.find(make_edge_key(a, b));
  if (found == index.faces_by_side.end()) return std::nullopt;
  std::optional<std::size_t> best;
  for (const auto face_index : found->second) {
    if (face_index >= geometry.faces.size() || (best && face_index >= *best)) continue;
    if (has_consecutive(geometry.faces[face_index], a, b)) best = face_index;
  }
  return best;
}

void reindex_bevel_face(BevelGeometry& geometry, std::size_t index) {
  if (index < geometry.side_index.indexed_faces) index_face_sides(geometry.side_index, geometry.faces[index], index);
}

bool faces_are_closed(std::span<const Face> faces) {
  const auto counts = count_edge_face_uses(faces);
  return std::all_of(counts.begin(), counts.end(), [](const auto& entry) { return entry.second == 2; });
}

bool check_bevel_candidate(const Mesh& candidate, bool require_closed) {
  if (!validate_mesh(candidate)) return false;
  return !require_closed || faces_are_closed(candidate.faces);
}

std::optional<BevelResult> finish_bevel_candidate(std::optional<BevelResult> result, bool require_closed) {
  if (!result || result->result_faces.empty() || !check_bevel_candidate(result->mesh, require_closed)) {
    return std::nullopt;
  }
  return result;
}

std::vector<Vertex> collect_used_vertices(const IdSet& used, std::span<const Vertex> old_vertices,
                                          std::span<const Vertex> new_vertices) {
  std::vector<Vertex> kept;
  kept.reserve(used.size());
  for (const auto& vertex : old_vertices) {
    if (used.contains(vertex.id)) kept.push_back(vertex);
  }
  for (const auto& vertex : new_vertices) {
    if (used.contains(vertex.id)) kept.push_back(vertex);
  }
  return kept;
}

}  // namespace rulka
