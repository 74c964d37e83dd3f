/*
 * Projects points through a ViewportCamera and changes its orbit state from pointer input,
 * projection switches and saved state. When scene_view is set, it supplies the lens and axes and
 * the orbit controls refuse input; otherwise yaw, pitch, target, distance and orthographic_scale
 * describe the view. CameraProjector computes the trigonometry and lens terms once in its
 * constructor, while the free conversion functions build a new projector on each call.
 */
#include "rulka/render/frame/viewport_camera.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rulka::render {
namespace {

constexpr float kMinFov = 0.017453292f;  // 1 degree
constexpr float kMaxFov = 3.1241393f;    // 179 degrees

// lo when v is below lo or not a number, hi when above hi.
float clamp_low_on_nan(float v, float lo, float hi) {
  // The negated comparison is deliberate: comparisons with NaN are false, so NaN returns lo here,
  // while a plain v < lo would let it through.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

}  // namespace

std::uint8_t camera_mode(const ViewportCamera& camera) {
  return camera.scene_view ? std::to_underlying(camera.scene_view->projection) : kOrbitMode;
}

bool camera_is_parallel(const ViewportCamera& camera) {
  return camera.scene_view ? camera.scene_view->projection == SceneCameraProjection::orthographic
                           : camera.projection == CameraProjection::isometric;
}

float orbit_eye_offset(const ViewportCamera& camera) {
  // Isometric size does not depend on eye distance, so the offset can grow with the visible
  // height: scale 10 at distance 5 gives 20.
  if (camera.projection == CameraProjection::isometric)
    return std::max({camera.distance, 2.0f * camera.orthographic_scale, 4.0f});
  return camera.distance;
}

ClipPlanes camera_clip_planes(const ViewportCamera& camera) {
  if (camera.scene_view) {
    // The >= tests also send NaN to the fallback. CameraProjector divides by far minus near, so
    // the far plane is held at least 0.01 beyond the near one.
    const float near_plane = camera.scene_view->near_clip >= 1e-4f ? camera.scene_view->near_clip : 1e-4f;
    const float far_min = near_plane + 0.01f;
    const float far_plane = camera.scene_view->far_clip >= far_min ? camera.scene_view->far_clip : far_min;
    return {near_plane, far_plane};
  }
  // The eye offset can reach 10000 (wheel zoom) and framing puts it at 2.25
  // times the scene size: the far plane must grow with it.
  const float eye = orbit_eye_offset(camera);
  // An eye offset of 5 gives far 100 and near 0.01; 10000 gives far 40000 and near 4. Both keep
  // the far to near ratio at 10000, which bounds the loss of depth precision.
  const float far_plane = eye * 4.0f > 100.0f ? eye * 4.0f : 100.0f;
  const float near_plane = far_plane / 1e4f > 0.01f ? far_plane / 1e4f : 0.01f;
  return {near_plane, far_plane};
}

float camera_half_fov(const ViewportCamera& camera) {
  if (!camera.scene_view) return kOrbitHalfFov;
  // Half of at most 179 degrees stays below 90, where the tangent taken in CameraProjector would
  // blow up.
  return clamp_low_on_nan(camera.scene_view->field_of_view, kMinFov, kMaxFov) * 0.5f;
}

float camera_parallel_half_height(const ViewportCamera& camera) {
  const float size = camera.scene_view ? camera.scene_view->orthographic_size : camera.orthographic_scale;
  return (size >= 0.04f ? size : 0.04f) * 0.5f;
}

CameraProjector::CameraProjector(const ViewportCamera& camera)
    : scene_view_(camera.scene_view), target_(camera.target), aspect_(camera.aspect) {
  if (!camera.scene_view) {
    cy_ = std::cos(camera.yaw);
    sy_ = std::sin(camera.yaw);
    cp_ = std::cos(camera.pitch);
    sp_ = std::sin(camera.pitch);
    eye_ = orbit_eye_offset(camera);
  }
  const ClipPlanes planes = camera_clip_planes(camera);
  near_ = planes.near_plane;
  far_ = planes.far_plane;
  parallel_ = camera_is_parallel(camera);
  orbit_parallel_depth_ = !camera.scene_view;
  // Only the terms of the projection in use are set, and near_ and far_ must already hold their
  // values.
  if (parallel_) {
    half_height_ = camera_parallel_half_height(camera);
  } else {
    tan_half_ = std::tan(camera_half_fov(camera));
    depth_a_ = (far_ + near_) / (far_ - near_);
    far_minus_near_ = far_ - near_;
    two_far_near_ = 2.0f * far_ * near_;
    clip_depth_offset_ = near_ * far_ / (far_ - near_);
  }
}

ClipPoint CameraProjector::to_clip(Vector3 v) const {
  if (parallel_) {
    const NdcPoint ndc = to_ndc(v);
    return {ndc.x, ndc.y, ndc.depth, 1.0f};
  }
  const float n = near_;
  const float f = far_;
  const float t = tan_half_;
  // View space looks down -z, so w is the distance in front of the eye. At v.z = -n the clip z is
  // 0, and at v.z = -f it is f, equal to w, so depth runs from 0 to 1 after the division.
  return {v.x / (t * aspect_), v.y / t, -v.z * f / (f - n) - n * f / (f - n), -v.z};
}

Vector3 camera_world_to_view(Vector3 p, const ViewportCamera& camera) { return CameraProjector(camera).to_view(p); }

NdcPoint camera_view_to_ndc(Vector3 v, const ViewportCamera& camera) { return CameraProjector(camera).to_ndc(v); }

ClipPoint camera_view_to_clip(Vector3 v, const ViewportCamera& camera) { return CameraProjector(camera).to_clip(v); }

CameraAxes camera_axes(const ViewportCamera& camera) {
  // The third axis points backwards, against the viewing direction, hence the minus.
  if (camera.scene_view) return {camera.scene_view->right, camera.scene_view->up, -camera.scene_view->forward};
  const float cy = std::cos(camera.yaw);
  const float sy = std::sin(camera.yaw);
  const float cp = std::cos(camera.pitch);
  const float sp = std::sin(camera.pitch);
  return {{cy, 0, sy}, {sy * sp, cp, -cy * sp}, {-sy * cp, sp, cy * cp}};
}

bool orbit_pan_zoom(ViewportCamera& camera, Vector2 drag, Vector2 pan, float wheel, const ViewportRect& rect) {
  if (camera.scene_view) return false;
  const float a = std::clamp(
      static_cast<float>(std::max(rect.width, 1u)) / static_cast<float>(std::max(rect.height, 1u)), 0.2f, 5.0f);
  // Aspect changes of up to 0.001 count as none, so an idle frame returns false and leaves the
  // camera untouched.
  if (wheel == 0 && pan.x == 0 && pan.y == 0 && drag.x == 0 && drag.y == 0 && std::abs(camera.aspect - a) <= 0.001f) {
    return false;
  }
  camera.yaw += drag.x * 0.008f;
  camera.pitch = std::clamp(camera.pitch - drag.y * 0.008f, -kPitchLimit, kPitchLimit);
  camera.aspect = a;

  const float cy = std::cos(camera.yaw);
  const float sy = std::sin(camera.yaw);
  const float cp = std::cos(camera.pitch);
  const float sp = std::sin(camera.pitch);
  const Vector3 right{cy, 0, sy};
  const Vector3 up{sy * sp, cp, -cy * sp};
  const bool isometric = camera.projection == CameraProjection::isometric;
  // Pan scales with the view size, so a drag feels alike at each zoom: at distance 5, a pan of 100
  // moves the target by 1 unit. The axes come from the new yaw and pitch, but the size is the one
  // before the wheel is applied.
  const float k = (isometric ? camera.orthographic_scale : camera.distance) / 500.0f;
  camera.target += (up * pan.y - right * pan.x) * k;

  // The exponential makes zoom steps multiply: wheel 100 scales by about 0.86, and wheel -100
  // undoes it unless a clamp intervened.
  const float f = std::exp(wheel * -0.0015f);
  if (isometric) {
    camera.orthographic_scale = std::clamp(camera.orthographic_scale * f, 0.04f, 50.0f);
  } else {
    camera.distance = std::clamp(camera.distance * f, 0.05f, 10000.0f);
  }
  return true;
}

bool switch_orbit_projection(ViewportCamera& camera, CameraProjection projection) {
  if (camera.scene_view || projection == camera.projection) return false;
  if (projection == CameraProjection::isometric) {
    // The new scale is the height the perspective view showed at the target, so the target keeps
    // its apparent size across the switch.
    camera.orthographic_scale = std::max(2.0f * camera.distance * kOrbitHalfFovTan, 0.04f);
  } else {
    camera.distance = std::max(camera.orthographic_scale / 1.0411341f, 0.05f);
  }
  camera.projection = projection;
  return true;
}

// Leaves orbit mode ready to use whatever the state holds: non-finite values fall back to the
// defaults, and small sizes are raised to the zoom minimums. The aspect is kept, since CameraState
// does not supply it here.
void load_camera_state(ViewportCamera& camera, const CameraState& state) {
  const ViewportCamera defaults;
  camera.scene_view.reset();
  camera.yaw = std::isfinite(state.yaw) ? state.yaw : defaults.yaw;
  camera.pitch = std::isfinite(state.pitch) ? std::clamp(state.pitch, -kPitchLimit, kPitchLimit) : defaults.pitch;
  camera.target = is_finite(state.target) ? state.target : defaults.target;
  camera.distance = std::isfinite(state.distance) ? std::max(state.distance, 0.05f) : defaults.distance;
  camera.orthographic_scale =
      std::isfinite(state.orthographic_scale) ? std::max(state.orthographic_scale, 0.04f) : defaults.orthographic_scale;
  camera.projection =
      state.projection == CameraProjection::isometric ? CameraProjection::isometric : CameraProjection::perspective;
}

// Reads the orbit fields even while a scene view is active; the scene view itself and the aspect
// are not stored.
CameraState orbit_camera_state(const ViewportCamera& camera) {
  CameraState state;
  state.projection =
      camera.projection == CameraProjection::isometric ? CameraProjection::isometric : CameraProjection::perspective;
  state.target = camera.target;
  state.distance = camera.distance;
  state.yaw = camera.yaw;
  state.pitch = camera.pitch;
  state.orthographic_scale = camera.orthographic_scale;
  return state;
}

}  // namespace rulka::render
