// Preview sizes counted without building the previews, apart from the
// subdivision itself so that the package reader can check them alone.
#include <algorithm>
#include <cstdint>

#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {

std::uint64_t subdivision_preview_faces(const Mesh& mesh, std::uint8_t level) {
  const std::uint8_t steps = std::min(level, kMaxSubdivisionLevel);
  if (steps == 0) return mesh.faces.size();
  std::uint64_t faces = 0;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() >= 3) faces += face.vertex_ids.size();
  }
  // A mesh with no usable face passes through unchanged.
  if (faces == 0) return mesh.faces.size();
  for (std::uint8_t step = 1; step < steps; ++step) {
    faces = faces > UINT64_MAX / 4 ? UINT64_MAX : faces * 4;
  }
  return faces;
}

std::uint64_t preview_faces_of(std::span<const SceneObject> objects) {
  std::uint64_t faces = 0;
  for (const SceneObject& object : objects) {
    if (object.subdivision_level == 0) continue;
    const std::uint64_t own = subdivision_preview_faces(object.mesh, object.subdivision_level);
    faces = own > UINT64_MAX - faces ? UINT64_MAX : faces + own;
  }
  return faces;
}

std::uint8_t preview_subdivision_level(const SceneObject& object) {
  std::uint8_t level = std::min(object.subdivision_level, kMaxSubdivisionLevel);
  while (level > 0 && subdivision_preview_faces(object.mesh, level) > kSubdivisionPreviewFaceBudget) --level;
  return level;
}

}  // namespace rulka
