#pragma once
// The orientation cube's projection: corners onto the screen and the faces
// that face the viewer. Yaw about the vertical axis first, then pitch; a
// fixed small perspective (1 / tan 17 degrees) independent of the camera.
// Each rotation product-sum is one fused multiply-add.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::ui {

struct CubeFace {
  std::array<std::uint64_t, 4> corners{};  // indices 0..7
  Vector3 normal{};
  std::uint8_t tag = 0;     // opaque here
  std::uint32_t color = 0;  // opaque here
};

struct VisibleCubeFace {
  std::array<std::uint64_t, 4> corners{};
  float depth = 0.0f;  // mean rotated z of the corners; grows towards the viewer
  std::uint8_t tag = 0;
  std::uint32_t color = 0;
  friend bool operator==(const VisibleCubeFace&, const VisibleCubeFace&) = default;
};

// (x1, y2, z2) of a point after yaw then pitch.
Vector3 rotate_view_cube_point(Vector3 point, float yaw, float pitch);

std::array<Vector2, 8> rotate_view_cube(const std::array<Vector3, 8>& corners, Vector2 rect_min, Vector2 rect_max,
                                        float yaw, float pitch);

// The face when its rotated normal's z is above 0.1; nothing otherwise. A
// corner index outside 0..7 makes the face invisible.
std::optional<VisibleCubeFace> cube_face_depth(float yaw, float pitch, const std::array<Vector3, 8>& corners,
                                               const CubeFace& face);

std::vector<VisibleCubeFace> collect_visible_cube_faces(const std::array<CubeFace, 6>& faces, float yaw, float pitch,
                                                        const std::array<Vector3, 8>& corners);

}  // namespace rulka::ui
