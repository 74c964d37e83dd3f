#include "rulka/core/mesh/mesh_validity.hpp"

#include <cassert>
#include <vector>

#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

bool validate_mesh(const Mesh& mesh) {
  IdMap<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) {
    if (!positions.emplace(vertex.id, vertex.position).second) return false;
  }
  std::vector<Vector3> corners;
  IdSet distinct;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) return false;
    distinct.clear();
    distinct.insert(face.vertex_ids.begin(), face.vertex_ids.end());
    if (distinct.size() != n) return false;
    if (!face.uvs.empty() && face.uvs.size() != n) return false;
    corners.clear();
    for (const Uuid& id : face.vertex_ids) {
      const auto it = positions.find(id);
      if (it == positions.end()) return false;
      corners.push_back(it->second);
    }
    if (!polygon_unit_normal(corners)) return false;
  }
  return true;
}

namespace {

// The face's corner positions, backwards when reversed; unresolved corners
// are dropped.
void resolve_corners(const Face& face, bool reversed, const IdMap<Vector3>& positions, std::vector<Vector3>& out) {
  out.clear();
  const std::size_t n = face.vertex_ids.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Uuid& id = face.vertex_ids[reversed ? n - 1 - k : k];
    if (const auto it = positions.find(id); it != positions.end()) out.push_back(it->second);
  }
}

}  // namespace

float sum_faces_signed_volume(float total, std::span<const std::size_t> face_indices, std::span<const Face> faces,
                              std::span<const std::uint8_t> reversed, const IdMap<Vector3>& positions) {
  std::vector<Vector3> p;
  for (const std::size_t index : face_indices) {
    assert(index < faces.size() && index < reversed.size());
    resolve_corners(faces[index], reversed[index] != 0, positions, p);
    for (std::size_t i = 1; i + 1 < p.size(); ++i) total += dot(p[0], cross(p[i], p[i + 1])) / 6.0f;
  }
  return total;
}

float sum_faces_normal_offset(float total, std::span<const std::size_t> face_indices, std::span<const Face> faces,
                              std::span<const std::uint8_t> reversed, const IdMap<Vector3>& positions,
                              Vector3 reference) {
  std::vector<Vector3> p;
  for (const std::size_t index : face_indices) {
    assert(index < faces.size() && index < reversed.size());
    resolve_corners(faces[index], reversed[index] != 0, positions, p);
    const auto normal = polygon_unit_normal(p);
    if (!normal) continue;
    Vector3 centre{};
    for (const Vector3& q : p) centre += q;
    centre = centre / static_cast<float>(p.size());
    total += fused_dot(*normal, centre - reference);
  }
  return total;
}

}  // namespace rulka
