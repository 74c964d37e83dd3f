/*
 * Decides which edges count as sharp or open, from the normals of the faces beside them. Edges
 * without exactly two faces, or with a face lacking a normal, are kept as well.
 */
#include "rulka/core/topology/seam_steps.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/newell_normal.hpp"

namespace rulka {

std::optional<std::pair<Uuid, Vector3>> face_normal_entry(const Face& face, const IdMap<Vector3>& positions) {
  const std::vector<Vector3> points = known_positions_of_ids(face.vertex_ids, positions);
  const auto normal = compute_newell_normal(points);
  if (!normal) return std::nullopt;
  return std::pair{face.id, *normal};
}

std::optional<EdgeKey> sharp_or_open_edge_key(const EdgeKey& key, std::span<const Uuid> face_ids,
                                              const std::map<Uuid, Vector3>& face_normals, float threshold) {
  if (face_ids.size() != 2) return key;
  const auto a = face_normals.find(face_ids[0]);
  const auto b = face_normals.find(face_ids[1]);
  if (a == face_normals.end() || b == face_normals.end()) return key;
  // Rounding can push the dot product of unit normals past 1, where acos gives NaN and the test
  // below fails. The angle is in radians: perpendicular normals give about 1.571.
  const float angle = std::acos(std::clamp(fused_dot(a->second, b->second), -1.0f, 1.0f));
  if (angle >= threshold) return key;
  return std::nullopt;
}

}  // namespace rulka
