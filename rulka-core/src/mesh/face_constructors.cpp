/*
 * Builds faces from corner ids, giving each a fresh id and UVs that are the unit square for quads,
 * points on a circle for other counts, or none on request. The constructors all end in face_with,
 * which takes over both lists by move.
 */
#include "rulka/core/mesh/face_constructors.hpp"

#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"

namespace rulka {

std::vector<Vector2> polygon_uv_layout(std::size_t corner_count) {
  std::vector<Vector2> uvs;
  uvs.reserve(corner_count);
  const float n = static_cast<float>(corner_count);
  for (std::size_t i = 0; i < corner_count; ++i) {
    // The step order and the stored pi are part of the layout: another order
    // moves some coordinates by an ulp.
    const float t = static_cast<float>(i) / n;
    const float a = t * kStoredPi;
    const float theta = a + a;
    // Shifts the circle into the range 0 to 1: of four corners, corner 0 lands at (1, 0.5) and
    // corner 1 near (0.5, 1).
    uvs.push_back({std::cos(theta) * 0.5f + 0.5f, std::sin(theta) * 0.5f + 0.5f});
  }
  return uvs;
}

namespace {
Face face_with(std::vector<Uuid> corners, std::vector<Vector2> uvs) {
  Face face;
  face.id = new_uuid();
  face.vertex_ids = std::move(corners);
  face.uvs = std::move(uvs);
  return face;
}
}  // namespace

Face new_face(std::vector<Uuid> corners) {
  if (corners.size() == 4) {
    return face_with(std::move(corners), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  }
  return new_face_polygon_uvs(std::move(corners));
}

Face new_face_polygon_uvs(std::vector<Uuid> corners) {
  // The count has to be read here, before the next line moves the list away.
  auto uvs = polygon_uv_layout(corners.size());
  return face_with(std::move(corners), std::move(uvs));
}

Face new_face_without_uvs(std::vector<Uuid> corners) { return face_with(std::move(corners), {}); }

}  // namespace rulka
