#include "rulka/core/mesh/mesh_validity.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>
#include <vector>

#include "rulka/base/table_hash.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

// Id equality on two machine words instead of a byte compare.
bool validity_same_id(const Uuid& a, const Uuid& b) {
  std::uint64_t wa[2], wb[2];
  std::memcpy(wa, a.bytes.data(), 16);
  std::memcpy(wb, b.bytes.data(), 16);
  return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1])) == 0;
}

// Vertex id to list position, open addressing over 1 + the position (0:
// empty). Kept per thread with its memory: validation runs after large
// edits, and a fresh table would cost more in page faults than in probes.
class ValidityVertexTable {
 public:
  // Empties the table for `count` ids.
  void reset(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    if (keys_.size() < capacity) {
      keys_.resize(capacity);
      positions_.resize(capacity);
    }
    std::fill_n(positions_.begin(), capacity, std::uint32_t{0});
    mask_ = capacity - 1;
    seed_ = table_seed();
  }

  // Records `id` at `position`; false when it is there already.
  bool insert(const Uuid& id, std::uint32_t position) {
    std::size_t i = table_hash(seed_, id) & mask_;
    while (positions_[i] != 0) {
      if (validity_same_id(keys_[i], id)) return false;
      i = (i + 1) & mask_;
    }
    keys_[i] = id;
    positions_[i] = position + 1;
    return true;
  }

  // 1 + the position of `id`, or 0.
  std::uint32_t find(const Uuid& id) const {
    std::size_t i = table_hash(seed_, id) & mask_;
    while (positions_[i] != 0) {
      if (validity_same_id(keys_[i], id)) return positions_[i];
      i = (i + 1) & mask_;
    }
    return 0;
  }

 private:
  std::vector<Uuid> keys_;
  std::vector<std::uint32_t> positions_;
  std::size_t mask_ = 0;
  std::uint64_t seed_ = 0;
};

// Whether a corner list names some vertex twice.
bool corners_repeat(std::span<const Uuid> corners, std::vector<Uuid>& scratch) {
  const std::size_t n = corners.size();
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (validity_same_id(corners[i], corners[j])) return true;
      }
    }
    return false;
  }
  scratch.assign(corners.begin(), corners.end());
  std::sort(scratch.begin(), scratch.end());
  return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

}  // namespace

bool validate_mesh(const Mesh& mesh) {
  thread_local ValidityVertexTable table;
  table.reset(mesh.vertices.size());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    if (!table.insert(mesh.vertices[v].id, static_cast<std::uint32_t>(v))) return false;
  }
  std::vector<Vector3> corners;
  std::vector<Uuid> scratch;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) return false;
    if (corners_repeat(face.vertex_ids, scratch)) return false;
    if (!face.uvs.empty() && face.uvs.size() != n) return false;
    corners.clear();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t found = table.find(id);
      if (found == 0) return false;
      corners.push_back(mesh.vertices[found - 1].position);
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
