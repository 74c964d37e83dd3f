/*
 * Tests the geometry of the view cube: turning its corners by yaw and pitch, projecting them into
 * a screen rectangle, and choosing the faces to draw along with their depths. The tests share one
 * cube with sides of length 2 around the origin and a table of faces that refer to its corners by
 * index.
 */
#include "rulka/ui/base/view_cube.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rulka::ui {
namespace RULKA_UNITY_ID {

constexpr std::array<Vector3, 8> kCorners = {{
    {-1, -1, -1},
    {1, -1, -1},
    {1, 1, -1},
    {-1, 1, -1},
    {-1, -1, 1},
    {1, -1, 1},
    {1, 1, 1},
    {-1, 1, 1},
}};

// Corner indices, outward normal, tag and colour. The indices point into kCorners, so the order of
// the two tables belongs together.
constexpr std::array<CubeFace, 6> kFaces = {{
    {{4, 5, 6, 7}, {0, 0, 1}, 0, 0xFF0000FFu},
    {{1, 0, 3, 2}, {0, 0, -1}, 1, 0xFF00FF00u},
    {{5, 1, 2, 6}, {1, 0, 0}, 2, 0},
    {{0, 4, 7, 3}, {-1, 0, 0}, 3, 0},
    {{7, 6, 2, 3}, {0, 1, 0}, 4, 0},
    {{0, 1, 5, 4}, {0, -1, 0}, 5, 0},
}};

TEST(ViewCube, ProjectsAtYawAndPitchZeroWithTheFixedPerspective) {
  const std::array<Vector2, 8> screen = rotate_view_cube(kCorners, {100, 200}, {180, 280}, 0.0f, 0.0f);
  // Corner 6 is at z = 1 and the eye at 4.7, so the divisor is 3.7; half of the 80 pixel side
  // scales the result to about 35.4. Screen y grows downwards, so it is subtracted there.
  const float amount = 1.0f * 3.2708528f / 3.7f * 80.0f * 0.5f;
  EXPECT_FLOAT_EQ(screen[6].x, 140.0f + amount);
  EXPECT_FLOAT_EQ(screen[6].y, 240.0f - amount);
  // Farther corners land nearer the centre.
  EXPECT_LT(screen[2].x - 140.0f, amount);
}

TEST(ViewCube, OnlyTheFrontFaceIsVisibleHeadOn) {
  const std::vector<VisibleCubeFace> visible = collect_visible_cube_faces(kFaces, 0.0f, 0.0f, kCorners);
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].tag, 0);
  EXPECT_EQ(visible[0].color, 0xFF0000FFu);
  EXPECT_EQ(visible[0].depth, 1.0f);
  EXPECT_EQ(visible[0].corners, kFaces[0].corners);
}

TEST(ViewCube, TurningShowsTwoOrThreeFacesWithDepths) {
  const float yaw = 0.6f;
  const float pitch = 0.4f;
  const std::vector<VisibleCubeFace> visible = collect_visible_cube_faces(kFaces, yaw, pitch, kCorners);
  EXPECT_EQ(visible.size(), 3u);
  for (const VisibleCubeFace& face : visible) {
    float sum = 0.0f;
    for (std::uint64_t c : face.corners) sum += rotate_view_cube_point(kCorners[c], yaw, pitch).z;
    EXPECT_NEAR(face.depth, sum * 0.25f, 1e-6f);
  }
  // Rotation keeps lengths.
  const Vector3 r = rotate_view_cube_point({1, 2, 3}, yaw, pitch);
  EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 14.0f, 1e-4f);
}

TEST(ViewCube, TheDivisorNeverFallsBelowOneThousandth) {
  std::array<Vector3, 8> corners = kCorners;
  // Puts the corner level with the eye, where the divisor would be about 0. The floor of 0.001
  // keeps the result finite, at about 3272.
  corners[0] = {1, 0, 4.7f};
  const std::array<Vector2, 8> screen = rotate_view_cube(corners, {0, 0}, {2, 2}, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(screen[0].x, 1.0f + 1.0f * 3.2708528f / 0.001f);
  EXPECT_TRUE(std::isfinite(screen[0].y));
}

TEST(ViewCube, ACornerIndexOutsideTheCubeHidesTheFace) {
  CubeFace face = kFaces[0];
  // The valid indices are 0 to 7, so 8 is the first one outside, and the face gets no depth.
  face.corners[2] = 8;
  EXPECT_FALSE(cube_face_depth(0.0f, 0.0f, kCorners, face));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
