/*
 * Checks that a mesh is well formed, and adds up two per-face quantities that depend on winding.
 * Validation indexes the vertices by id, resolves each face through that index and stops at the
 * first failure. Both sums read corners through resolve_corners, which turns flagged faces around,
 * and start from the caller's total, so one running sum can pass through several groups of faces.
 */
#include "rulka/core/mesh/mesh_validity.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "mesh/index_tables.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

bool validate_mesh(const Mesh& mesh) {
  // Every bevel preview frame checks its result, so the vertices go into one
  // flat index (ids hashed once) and corners are compared as indices.
  detail::IdIndexTable index(mesh.vertices.size() + 1);
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    // An index coming back means the id was already entered, so two vertices share it.
    if (index.assign(mesh.vertices[i].id, i) != detail::kNoIndex) return false;
  }
  std::vector<std::uint32_t> corner_index;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) return false;
    // A face may have no UVs at all, but a list that is present must match the corners one to one.
    if (!face.uvs.empty() && face.uvs.size() != n) return false;
    corner_index.clear();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t v = index.find(id);
      if (v == detail::kNoIndex) return false;
      corner_index.push_back(v);
    }
    // Only whether it has a normal: no unit vector is made.
    if (!polygon_has_normal_at(n, [&](std::size_t k) { return mesh.vertices[corner_index[k]].position; })) {
      return false;
    }
    // Vertex ids are unique here, so distinct corners are distinct indices.
    if (n <= 16) {
      // At 16 corners this is at most 120 integer comparisons.
      for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (corner_index[i] == corner_index[j]) return false;
        }
      }
    } else {
      // Sorting loses the corner order, so it has to come after the normal test; the list is
      // refilled for the next face.
      std::sort(corner_index.begin(), corner_index.end());
      if (std::adjacent_find(corner_index.begin(), corner_index.end()) != corner_index.end()) return false;
    }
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
    // `reversed` is indexed by face number, not by position in `face_indices`.
    assert(index < faces.size() && index < reversed.size());
    resolve_corners(faces[index], reversed[index] != 0, positions, p);
    // Each fan triangle spans a tetrahedron with the origin, a sixth of the triple product:
    // (1,0,0), (0,1,0), (0,0,1) adds 1/6. Fewer than three resolved corners add nothing.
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
    // Positive when the normal points away from the reference, negative when it points towards it.
    total += fused_dot(*normal, centre - reference);
  }
  return total;
}

}  // namespace rulka
