/*
 * Rotates the corners of an orientation cube, projects them to a screen rectangle in perspective,
 * and picks the faces turned towards the viewer. Projection and face test share
 * rotate_view_cube_point, so both agree on yaw, pitch and the +z direction to the viewer.
 */
#include "rulka/ui/base/view_cube.hpp"

#include <algorithm>
#include <cmath>

namespace rulka::ui {
namespace {

constexpr float kFocal = 3.2708528f;  // 1 / tan(17 degrees)
constexpr float kEyeDistance = 4.7f;
constexpr float kMinDepth = 0.001f;
constexpr float kFacingThreshold = 0.1f;

}  // namespace

Vector3 rotate_view_cube_point(Vector3 p, float yaw, float pitch) {
  const float cy = std::cos(yaw);
  const float sy = std::sin(yaw);
  const float cp = std::cos(pitch);
  const float sp = std::sin(pitch);
  // Yaw turns about y first, then pitch about x: with yaw at 90 degrees and no pitch, (0, 0, 1)
  // lands on (1, 0, 0).
  const float x1 = std::fma(p.x, cy, p.z * sy);
  const float z1 = std::fma(-p.x, sy, p.z * cy);
  const float y2 = std::fma(p.y, cp, -(z1 * sp));
  const float z2 = std::fma(p.y, sp, z1 * cp);
  return Vector3{x1, y2, z2};
}

std::array<Vector2, 8> rotate_view_cube(const std::array<Vector3, 8>& corners, Vector2 rect_min, Vector2 rect_max,
                                        float yaw, float pitch) {
  const Vector2 c{(rect_min.x + rect_max.x) * 0.5f, (rect_min.y + rect_max.y) * 0.5f};
  const float w = rect_max.x - rect_min.x;  // the width serves both axes
  std::array<Vector2, 8> screen{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vector3 r = rotate_view_cube_point(corners[i], yaw, pitch);
    // The floor keeps the divisor positive for points at or behind the eye. For r.x = 1 and r.z =
    // 1, d is 3.7 and the point lies about 0.44 widths right of centre.
    const float d = std::max(kEyeDistance - r.z, kMinDepth);
    screen[i].x = c.x + (r.x * kFocal / d) * w * 0.5f;
    screen[i].y = c.y - (r.y * kFocal / d) * w * 0.5f;
  }
  return screen;
}

std::optional<VisibleCubeFace> cube_face_depth(float yaw, float pitch, const std::array<Vector3, 8>& corners,
                                               const CubeFace& face) {
  // The negated test also rejects a NaN z.
  if (!(rotate_view_cube_point(face.normal, yaw, pitch).z > kFacingThreshold)) return std::nullopt;
  for (std::uint64_t index : face.corners) {
    // Checked before the z lambda indexes corners.
    if (index >= corners.size()) return std::nullopt;
  }
  const auto z = [&](int k) { return rotate_view_cube_point(corners[face.corners[k]], yaw, pitch).z; };
  const float depth = (((z(1) + z(0)) + z(2)) + z(3)) * 0.25f;
  return VisibleCubeFace{face.corners, depth, face.tag, face.color};
}

std::vector<VisibleCubeFace> collect_visible_cube_faces(const std::array<CubeFace, 6>& faces, float yaw, float pitch,
                                                        const std::array<Vector3, 8>& corners) {
  // Keeps the order of faces; nothing is sorted by depth here.
  std::vector<VisibleCubeFace> visible;
  for (const CubeFace& face : faces) {
    if (std::optional<VisibleCubeFace> v = cube_face_depth(yaw, pitch, corners, face)) visible.push_back(*v);
  }
  return visible;
}

}  // namespace rulka::ui
