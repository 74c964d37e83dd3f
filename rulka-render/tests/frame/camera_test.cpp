/*
 * Checks the viewport camera's arithmetic without a graphics context: world to view, view to
 * normalised and clip coordinates, and on to pixels. Ahead of the eye is negative z in view space,
 * and depth runs from 0 at the near plane to 1 at the far plane. Most tests change one part of a
 * default orbit camera and compare with numbers worked out by hand. Others put two routes to the
 * same result side by side, such as the clip matrix against the step-by-step projection, so that a
 * change to one route alone shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/studio/studio_renderer.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

TEST(ViewportCamera, DefaultCameraProjectsItsTargetToTheCentreNearTheFarEnd) {
  const ViewportCamera camera;
  // (0, 1, 0) is the default target and the default distance is 6, so the point lies straight
  // ahead at z = -6.
  const Vector3 view = camera_world_to_view({0, 1, 0}, camera);
  EXPECT_NEAR(view.x, 0.0f, 1e-6f);
  EXPECT_NEAR(view.y, 0.0f, 1e-6f);
  EXPECT_NEAR(view.z, -6.0f, 1e-6f);
  const NdcPoint ndc = camera_view_to_ndc(view, camera);
  EXPECT_NEAR(ndc.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ndc.y, 0.0f, 1e-6f);
  // ((100.01 / 99.99) - 2 * 100 * 0.01 / (99.99 * 6) + 1) * 0.5
  EXPECT_NEAR(ndc.depth, 0.99843, 1e-5);
  const ClipPlanes planes = camera_clip_planes(camera);
  EXPECT_EQ(planes.near_plane, 0.01f);
  EXPECT_EQ(planes.far_plane, 100.0f);
}

TEST(ViewportCamera, IsometricEyeSitsBehindTheVisibleHeight) {
  ViewportCamera camera;
  camera.projection = CameraProjection::isometric;
  camera.distance = 1;
  camera.orthographic_scale = 4.5f;
  // The eye stands back by twice the scale, 2 * 4.5 = 9, well beyond the distance of 1. With a
  // scale of 1 that would be only 2, and the offset is held at 4.
  EXPECT_EQ(orbit_eye_offset(camera), 9.0f);
  EXPECT_NEAR(camera_world_to_view(camera.target, camera).z, -9.0f, 1e-5f);
  camera.orthographic_scale = 1;
  EXPECT_EQ(orbit_eye_offset(camera), 4.0f);
}

TEST(ViewportCamera, ProjectionSwitchKeepsTheHeightSeenAtTheTarget) {
  ViewportCamera camera;
  ASSERT_TRUE(switch_orbit_projection(camera, CameraProjection::isometric));
  EXPECT_NEAR(camera.orthographic_scale, 6.2468f, 1e-4f);
  // Asking for the projection already in use reports no change, so a caller can tell whether
  // anything happened.
  EXPECT_FALSE(switch_orbit_projection(camera, CameraProjection::isometric));
  ASSERT_TRUE(switch_orbit_projection(camera, CameraProjection::perspective));
  // The way back derives the distance from the scale and must arrive at the starting value of 6.
  EXPECT_NEAR(camera.distance, 6.0f, 1e-5f);
}

TEST(ViewportCamera, SceneCameraValuesAreClampedWhereTheyProject) {
  struct Case {
    const char* what;
    float fov;
    float near_clip;
    float far_clip;
    float expected_half_fov;
    float expected_near;
    float expected_far;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected angle is half the clamped field of view: one degree is 0.017453292 radians and
  // 179 degrees 3.1241393. A far plane at or below the near one, or one that is not a number, must
  // still leave a gap of 0.01, or the depth formula would divide by zero.
  const Case cases[] = {
      {"field of view 0 uses 1 degree", 0.0f, 0.1f, 50.0f, 0.017453292f / 2, 0.1f, 50.0f},
      {"far below near uses near + 0.01", 1.0f, 2.0f, 1.0f, 0.5f, 2.0f, 2.01f},
      {"near 0 uses 1e-4", 1.0f, 0.0f, 10.0f, 0.5f, 1e-4f, 10.0f},
      {"far not a number uses near + 0.01", 1.0f, 1.0f, nan, 0.5f, 1.0f, 1.01f},
      {"field of view above 179 degrees", 4.0f, 0.1f, 10.0f, 3.1241393f / 2, 0.1f, 10.0f},
  };
  for (const Case& c : cases) {
    ViewportCamera camera;
    camera.scene_view = SceneCameraView{.field_of_view = c.fov, .near_clip = c.near_clip, .far_clip = c.far_clip};
    EXPECT_FLOAT_EQ(camera_half_fov(camera), c.expected_half_fov) << c.what;
    const ClipPlanes planes = camera_clip_planes(camera);
    EXPECT_FLOAT_EQ(planes.near_plane, c.expected_near) << c.what;
    EXPECT_FLOAT_EQ(planes.far_plane, c.expected_far) << c.what;
  }
}

TEST(ViewportCamera, SceneViewLooksAlongForwardAndMapsNearAndFarToZeroAndOne) {
  ViewportCamera camera;
  camera.scene_view = SceneCameraView{.position = {0, 0, 5},
                                      .right = {1, 0, 0},
                                      .up = {0, 1, 0},
                                      .forward = {0, 0, -1},
                                      .near_clip = 1.0f,
                                      .far_clip = 11.0f};
  EXPECT_EQ(camera_mode(camera), 0);
  // Relative to the eye at (0, 0, 5) the point is (1, 2, -5). Forward is -Z here, so the view axes
  // match the world axes and the offset comes through unchanged.
  const Vector3 view = camera_world_to_view({1, 2, 0}, camera);
  EXPECT_EQ(view, (Vector3{1, 2, -5}));
  EXPECT_NEAR(camera_view_to_ndc({0, 0, -1}, camera).depth, 0.0f, 1e-6f);
  EXPECT_NEAR(camera_view_to_ndc({0, 0, -11}, camera).depth, 1.0f, 1e-6f);
  camera.scene_view->projection = SceneCameraProjection::orthographic;
  // Parallel depth is linear: (6 - 1) / (11 - 1) = 0.5. In perspective the same point would lie
  // near 0.917.
  EXPECT_NEAR(camera_view_to_ndc({0, 0, -6}, camera).depth, 0.5f, 1e-6f);
  const CameraAxes axes = camera_axes(camera);
  EXPECT_EQ(axes.back, (Vector3{0, 0, 1}));
}

TEST(ViewportCamera, NavigationTurnsPansAndZooms) {
  ViewportCamera camera;
  const ViewportRect rect{0, 0, 800, 600};
  // A wheel step of 100 multiplies the distance by exp(-0.15), a rate of 0.0015 per unit. The same
  // call takes the aspect from the rectangle, which is why the next one finds nothing left to
  // change.
  ASSERT_TRUE(orbit_pan_zoom(camera, {0, 0}, {0, 0}, 100.0f, rect));
  EXPECT_NEAR(camera.distance, 6.0f * std::exp(-0.15f), 1e-5f);
  EXPECT_NEAR(camera.aspect, 800.0f / 600.0f, 1e-6f);
  // Nothing moves and the aspect is kept: no change.
  EXPECT_FALSE(orbit_pan_zoom(camera, {0, 0}, {0, 0}, 0.0f, rect));

  // Past the pole the pitch stops; the yaw grows without bound.
  ASSERT_TRUE(orbit_pan_zoom(camera, {2000, -1000}, {0, 0}, 0.0f, rect));
  EXPECT_EQ(camera.pitch, kPitchLimit);
  // A drag of 2000 pixels adds 16 radians, which is 0.008 per pixel, and the yaw isn't wrapped to
  // one turn.
  EXPECT_NEAR(camera.yaw, 0.65f + 16.0f, 1e-4f);
  ASSERT_TRUE(orbit_pan_zoom(camera, {0, 2000}, {0, 0}, 0.0f, rect));
  EXPECT_EQ(camera.pitch, -kPitchLimit);

  // Panning 500 pixels right moves the target one distance to the left.
  ViewportCamera pan;
  // With yaw and pitch at 0, the screen axes line up with the world axes, so a sideways pan
  // changes x alone and y stays at 1.
  pan.yaw = 0;
  pan.pitch = 0;
  ASSERT_TRUE(orbit_pan_zoom(pan, {0, 0}, {500, 0}, 0.0f, rect));
  // The pan is proportional to the distance: 500 pixels times 0.002 times 6 gives 6 units.
  EXPECT_NEAR(pan.target.x, -6.0f, 1e-5f);
  EXPECT_NEAR(pan.target.y, 1.0f, 1e-5f);

  // Zoom limits.
  ViewportCamera far;
  // At the usual rate such a wheel value would overflow a float; the distance must still end at
  // its upper limit.
  orbit_pan_zoom(far, {0, 0}, {0, 0}, -1e6f, rect);
  EXPECT_EQ(far.distance, 10000.0f);
  far.projection = CameraProjection::isometric;
  // In isometric projection the wheel changes the scale instead of the distance, down to its lower
  // limit.
  orbit_pan_zoom(far, {0, 0}, {0, 0}, 1e6f, rect);
  EXPECT_EQ(far.orthographic_scale, 0.04f);
}

TEST(ViewportCamera, SceneViewIgnoresNavigation) {
  ViewportCamera camera;
  camera.scene_view = SceneCameraView{};
  // The whole camera is compared with this copy, so a changed aspect or target would be noticed as
  // well as the return value.
  const ViewportCamera before = camera;
  EXPECT_FALSE(orbit_pan_zoom(camera, {10, 10}, {5, 5}, 3.0f, {0, 0, 100, 100}));
  EXPECT_FALSE(switch_orbit_projection(camera, CameraProjection::isometric));
  EXPECT_EQ(camera, before);
}

TEST(ViewportCamera, FarPlaneFollowsTheEyeSoFramedLargeModelsStayVisible) {
  // A 200-unit box framed as the standard views do: the eye 450 units off.
  ViewportCamera camera;
  camera.target = {0, 100, 0};
  camera.distance = 450;
  const ClipPlanes planes = camera_clip_planes(camera);
  // The far plane is four times the eye distance, 4 * 450 = 1800, and the near plane a
  // ten-thousandth of it. At the default distance of 6 that would be 24, and the far plane stays
  // at 100.
  EXPECT_EQ(planes.far_plane, 1800.0f);
  EXPECT_EQ(planes.near_plane, 0.18f);
  const NdcPoint far_corner = camera_view_to_ndc(camera_world_to_view({-100, 0, -100}, camera), camera);
  EXPECT_GT(far_corner.depth, 0.0f);
  EXPECT_LT(far_corner.depth, 1.0f);
  // In isometric projection the parallel depth uses the same far plane.
  camera.projection = CameraProjection::isometric;
  camera.orthographic_scale = 300;
  const NdcPoint iso = camera_view_to_ndc(camera_world_to_view({-100, 0, -100}, camera), camera);
  EXPECT_GT(iso.depth, 0.5f);
  EXPECT_LT(iso.depth, 1.0f);
}

TEST(ViewportCamera, LoadingTheDocumentCameraClampsAndLeavesTheSceneView) {
  ViewportCamera camera;
  camera.scene_view = SceneCameraView{};
  camera.aspect = 2.0f;
  CameraState state;
  // Each value lies outside its range in its own way: the pitch is past the pole, distance and
  // scale are zero, and the yaw is not a number.
  state.pitch = 3.0f;
  state.distance = 0.0f;
  state.orthographic_scale = 0.0f;
  state.yaw = std::numeric_limits<float>::quiet_NaN();
  state.projection = CameraProjection::isometric;
  load_camera_state(camera, state);
  EXPECT_FALSE(camera.scene_view);
  EXPECT_EQ(camera.pitch, kPitchLimit);
  EXPECT_EQ(camera.distance, 0.05f);
  EXPECT_EQ(camera.orthographic_scale, 0.04f);
  EXPECT_EQ(camera.yaw, 0.65f);  // not a number: the default
  EXPECT_EQ(camera.projection, CameraProjection::isometric);
  // The aspect belongs to the viewport and isn't part of the loaded state, so it has to survive
  // the load.
  EXPECT_EQ(camera.aspect, 2.0f);
  EXPECT_EQ(orbit_camera_state(camera).projection, CameraProjection::isometric);
}

TEST(ViewportCamera, ClipFormAndMatrixAgreeWithTheCpuProjection) {
  ViewportCamera perspective;
  ViewportCamera isometric;
  isometric.projection = CameraProjection::isometric;
  ViewportCamera scene;
  // Right and forward are unit vectors at a right angle (-0.48 + 0.48 = 0) but lie off the world
  // axes, so exchanged or transposed matrix elements would change the results.
  scene.scene_view = SceneCameraView{.position = {3, 2, 4},
                                     .right = {0.8f, 0, -0.6f},
                                     .up = {0, 1, 0},
                                     .forward = {-0.6f, 0, -0.8f},
                                     .near_clip = 0.5f,
                                     .far_clip = 40.0f};
  ViewportCamera scene_ortho = scene;
  scene_ortho.scene_view->projection = SceneCameraProjection::orthographic;
  // All three points are in front of every camera used here, so w is positive and the divisions
  // below are valid.
  const Vector3 points[] = {{0, 0, 0}, {1, 2, -1}, {-0.5f, 0.25f, 0.75f}};
  for (const ViewportCamera& camera : {perspective, isometric, scene, scene_ortho}) {
    const std::array<float, 16> m = camera_clip_matrix(camera);
    for (const Vector3& p : points) {
      const Vector3 view = camera_world_to_view(p, camera);
      const NdcPoint ndc = camera_view_to_ndc(view, camera);
      const ClipPoint clip = camera_view_to_clip(view, camera);
      EXPECT_NEAR(clip.x / clip.w, ndc.x, 1e-4f);
      EXPECT_NEAR(clip.y / clip.w, ndc.y, 1e-4f);
      EXPECT_NEAR(clip.z / clip.w, ndc.depth, 1e-4f);
      // The matrix is stored by columns: row r of column c is element 4 * c + r, and the
      // translation sits in elements 12 to 14.
      const float mx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
      const float my = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
      const float mz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
      const float mw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
      // Compared before the division by w, so the matrix has to match the clip form itself and not
      // just a multiple of it.
      EXPECT_NEAR(mx, clip.x, 1e-4f);
      EXPECT_NEAR(my, clip.y, 1e-4f);
      EXPECT_NEAR(mz, clip.z, 1e-4f);
      EXPECT_NEAR(mw, clip.w, 1e-4f);
    }
  }
}

// The near-plane test equals to_clip's z >= 0 and w > 0 bit for bit,
// including points right at the plane, behind the eye and NaN.
TEST(ViewportCamera, InFrontIsTheClipTest) {
  ViewportCamera isometric;
  isometric.projection = CameraProjection::isometric;
  ViewportCamera scene;
  scene.scene_view = SceneCameraView{.position = {3, 2, 4},
                                     .right = {0.8f, 0, -0.6f},
                                     .up = {0, 1, 0},
                                     .forward = {-0.6f, 0, -0.8f},
                                     .near_clip = 0.5f,
                                     .far_clip = 40.0f};
  for (const ViewportCamera& camera : {ViewportCamera{}, isometric, scene}) {
    const CameraProjector projector(camera);
    const float near_plane = camera_clip_planes(camera).near_plane;
    std::vector<float> depths{0, -near_plane, near_plane, -1, 1, -200, std::numeric_limits<float>::quiet_NaN()};
    // Adds 81 depths within about 4e-6 of the near plane, starting from the floats next to it on
    // either side, where a differently rounded formula would give another answer.
    for (int k = -40; k <= 40; ++k) depths.push_back(std::nextafter(-near_plane, k < 0 ? -1.0f : 1.0f) + k * 1e-7f);
    for (const float z : depths) {
      const Vector3 view{0.3f, -0.2f, z};
      const ClipPoint clip = projector.to_clip(view);
      // The comparison is exact, with no tolerance. For a depth that is not a number, clip.z >= 0
      // is false, so in_front must be false too.
      EXPECT_EQ(projector.in_front(view), clip.z >= 0 && clip.w > 0) << z;
    }
  }
}

TEST(ScreenProjection, TargetLandsAtTheRectangleCentreAndZeroSidesCountAsOne) {
  const ViewportCamera camera;
  // The result includes the rectangle's own origin: 100 + 400 / 2 = 300 and 50 + 300 / 2 = 200.
  const ScreenPoint centre = project_to_screen(camera.target, camera, {100, 50, 400, 300});
  EXPECT_NEAR(centre.x, 300.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 200.0f, 1e-3f);
  // (1, -1) is the lower right corner, since screen y grows downwards. With both sides counted as
  // 1, it lies one pixel from the origin (10, 20) each way.
  EXPECT_EQ(ndc_to_screen(1.0f, -1.0f, {10, 20, 0, 0}), (Vector2{11.0f, 21.0f}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
