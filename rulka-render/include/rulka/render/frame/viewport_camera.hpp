#pragma once
// The viewport's camera: an orbit camera the user turns, pans and zooms
// around a target, or, while the render settings name a scene camera, the
// view of that camera. Nothing is projected on the GPU by the viewport: every
// screen position goes through camera_world_to_view, then
// camera_view_to_ndc (or camera_view_to_clip for geometry the GPU clips).
//
// View space: x right, y up, the camera looks toward -z. Angles in radians.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/render/gl/viewport_types.hpp"

namespace rulka::render {

// The view of a scene camera object, copied unclamped from the object's
// world frame and its camera component; the projection clamps.
struct SceneCameraView {
  Vector3 position{};
  Vector3 right{};
  Vector3 up{};
  Vector3 forward{};                 // the camera looks along it
  float field_of_view = 0.9599311f;  // full vertical angle
  float orthographic_size = 4.5f;    // full visible height
  float near_clip = 0.01f;
  float far_clip = 1000.0f;
  SceneCameraProjection projection = SceneCameraProjection::perspective;
  friend constexpr bool operator==(const SceneCameraView&, const SceneCameraView&) = default;
};

struct ViewportCamera {
  std::optional<SceneCameraView> scene_view;  // present while a scene camera is shown
  float yaw = 0.65f;                          // about world Y; not wrapped
  float pitch = 0.45f;                        // within +-kPitchLimit
  float aspect = 1.35f;                       // width / height, 0.2..5
  Vector3 target{0, 1, 0};                    // orbit centre
  float distance = 6.0f;                      // eye distance in perspective, >= 0.05
  float orthographic_scale = 4.5f;            // visible height in isometric, >= 0.04
  CameraProjection projection = CameraProjection::perspective;
  friend constexpr bool operator==(const ViewportCamera&, const ViewportCamera&) = default;
};

inline constexpr float kPitchLimit = 1.5707964f;
// Orbit field of view: 55 degrees; tan of the half angle.
inline constexpr float kOrbitHalfFov = 0.47996554f;
inline constexpr float kOrbitHalfFovTan = 0.52056706f;

// 0 or 1: the scene view's projection; 2: orbit mode.
inline constexpr std::uint8_t kOrbitMode = 2;
std::uint8_t camera_mode(const ViewportCamera& camera);

// Whether points project in parallel: the isometric orbit or an
// orthographic scene view; any other projection value is perspective.
bool camera_is_parallel(const ViewportCamera& camera);

// How far the orbit eye sits behind the target along the view axis: the
// distance in perspective; in isometric at least twice the visible height
// and 4, so the parallel view's eye stays behind what is near the target.
float orbit_eye_offset(const ViewportCamera& camera);

// Near and far planes of the current view. The orbit planes follow the eye
// offset e: far = max(100, 4e), near = max(0.01, far / 1e4), so a framed
// large model never falls behind the far plane; the default camera gets
// 0.01 and 100. A scene view clamps its own: near >= 1e-4, far >= near +
// 0.01 (a far that is not a number takes near + 0.01).
struct ClipPlanes {
  float near_plane = 0.01f;
  float far_plane = 100.0f;
};
ClipPlanes camera_clip_planes(const ViewportCamera& camera);

// Half the vertical field of view: the orbit's 27.5 degrees, or the scene
// view's field of view limited to 1..179 degrees, halved.
float camera_half_fov(const ViewportCamera& camera);

// Half the visible height of a parallel view: max(scale, 0.04) / 2, scale
// being the orbit's orthographic scale or the scene view's size.
float camera_parallel_half_height(const ViewportCamera& camera);

Vector3 camera_world_to_view(Vector3 world_point, const ViewportCamera& camera);

// Points behind a perspective camera are not rejected: their w is held at
// 1e-4. The perspective depth is f/(f-n) - fn/((f-n)w), 0 at the near plane.
NdcPoint camera_view_to_ndc(Vector3 view_point, const ViewportCamera& camera);

// The clip form of the same projection, for geometry the GPU clips at the
// near plane: perspective (x / (tan h a), y / tan h, -z f/(f-n) - nf/(f-n),
// -z); parallel (camera_view_to_ndc, 1).
ClipPoint camera_view_to_clip(Vector3 view_point, const ViewportCamera& camera);

// Three coordinates of one point, or of several in the lanes of the
// compiler's vector types: CameraProjector's arithmetic is written once for
// both, so that a batch projects every point exactly as one at a time does.
template <class F>
struct Coords3 {
  F x;
  F y;
  F z;
};

// The two projections above with the camera's trigonometry and planes worked
// out once, for projecting many points per frame. Each step performs the
// same float operations in the same order as the free functions (which are
// written on it), so the results are identical.
class CameraProjector {
 public:
  explicit CameraProjector(const ViewportCamera& camera);
  Vector3 to_view(Vector3 world_point) const;
  NdcPoint to_ndc(Vector3 view_point) const;
  ClipPoint to_clip(Vector3 view_point) const;
  // to_clip's z >= 0 and w > 0 (in front of the near plane), without its x
  // and y.
  bool in_front(Vector3 view_point) const;
  NdcPoint world_to_ndc(Vector3 world_point) const { return to_ndc(to_view(world_point)); }

  // The same for a float or for lanes of floats; in_front's answer is a
  // bool or a lane mask. Normalised device depth comes back as z.
  template <class F>
  Coords3<F> to_view(Coords3<F> p) const;
  template <class F>
  Coords3<F> to_ndc(Coords3<F> v) const;
  template <class F>
  auto in_front(Coords3<F> v) const;

 private:
  std::optional<SceneCameraView> scene_view_;
  Vector3 target_{};
  float cy_ = 1, sy_ = 0, cp_ = 1, sp_ = 0, eye_ = 0;
  bool parallel_ = false;
  bool orbit_parallel_depth_ = false;  // orbit isometric: depth (1 - z / f) / 2
  float near_ = 0.01f, far_ = 100.0f;
  float half_height_ = 1, aspect_ = 1, tan_half_ = 1;
  float depth_a_ = 0, far_minus_near_ = 1, two_far_near_ = 0;
  float clip_depth_offset_ = 0;  // near * far / (far - near), perspective only
};

namespace detail {
// std::max's answer, (a < b) ? b : a, for lanes too.
template <class F>
F greater_of(F a, F b) {
  return a < b ? b : a;
}
// (v + 1) / 2 worked in doubles, lane by lane.
inline float half_past_one(float v) { return static_cast<float>((static_cast<double>(v) + 1.0) * 0.5); }
template <class F>
F half_past_one(F v) {
  for (std::size_t l = 0; l < sizeof(F) / sizeof(float); ++l) v[l] = half_past_one(v[l]);
  return v;
}
// Both conditions: a bool, or a lane mask.
inline bool both(bool a, bool b) { return a && b; }
template <class M>
M both(M a, M b) {
  return a & b;
}
}  // namespace detail

// In line: they run per vertex in picks and overlays.
template <class F>
Coords3<F> CameraProjector::to_view(Coords3<F> p) const {
  if (scene_view_) {
    const SceneCameraView& view = *scene_view_;
    const F dx = p.x - view.position.x;
    const F dy = p.y - view.position.y;
    const F dz = p.z - view.position.z;
    const auto along = [&](Vector3 axis) { return dx * axis.x + dy * axis.y + dz * axis.z; };  // dot's order
    return {along(view.right), along(view.up), -along(view.forward)};
  }
  const F dx = p.x - target_.x;
  const F dy = p.y - target_.y;
  const F dz = p.z - target_.z;
  const F x1 = cy_ * dx + sy_ * dz;
  const F z1 = cy_ * dz - sy_ * dx;
  return {x1, cp_ * dy - sp_ * z1, sp_ * dy + cp_ * z1 - eye_};
}

template <class F>
Coords3<F> CameraProjector::to_ndc(Coords3<F> v) const {
  const float n = near_;
  const float f = far_;
  if (parallel_) {
    const float h = half_height_;
    const F depth = orbit_parallel_depth_ ? F((1.0f - v.z / f) * 0.5f) : F((-v.z - n) / (f - n));
    return {v.x / (aspect_ * h), v.y / h, depth};
  }
  const F w = detail::greater_of(-v.z, F{} + 1e-4f);
  const float t = tan_half_;
  const F b = two_far_near_ / (far_minus_near_ * w);
  const F depth = detail::half_past_one(depth_a_ - b);
  return {v.x / t / aspect_ / w, v.y / t / w, depth};
}

template <class F>
auto CameraProjector::in_front(Coords3<F> v) const {
  if (parallel_) return to_ndc(v).z >= 0;
  const float n = near_;
  const float f = far_;
  // to_clip's z, with its constant part made once.
  return detail::both(-v.z * f / (f - n) - clip_depth_offset_ >= 0, -v.z > 0);
}

inline Vector3 CameraProjector::to_view(Vector3 world_point) const {
  const Coords3<float> v = to_view(Coords3<float>{world_point.x, world_point.y, world_point.z});
  return {v.x, v.y, v.z};
}

inline NdcPoint CameraProjector::to_ndc(Vector3 view_point) const {
  const Coords3<float> n = to_ndc(Coords3<float>{view_point.x, view_point.y, view_point.z});
  return {n.x, n.y, n.z};
}

inline bool CameraProjector::in_front(Vector3 view_point) const {
  return in_front(Coords3<float>{view_point.x, view_point.y, view_point.z});
}

// The view's axes in the world: right, up and backward (toward the eye).
struct CameraAxes {
  Vector3 right{};
  Vector3 up{};
  Vector3 back{};
  friend constexpr bool operator==(const CameraAxes&, const CameraAxes&) = default;
};
CameraAxes camera_axes(const ViewportCamera& camera);

// Navigation on the camera alone; each returns whether the camera changed.
// All do nothing outside orbit mode. The renderer's forms (viewport_renderer
// .hpp) also restart the studio accumulation.
//
// One pixel of drag turns 0.008 radians; one pixel of pan moves the target
// by 1/500 of the distance (or the isometric height); a positive wheel zooms
// in by exp(-0.0015 wheel). The aspect follows the rectangle.
bool orbit_pan_zoom(ViewportCamera& camera, Vector2 drag, Vector2 pan, float wheel, const ViewportRect& rect);
// 0 perspective; any other value converts to the isometric height that the
// perspective view shows at the target (and back for 0).
bool switch_orbit_projection(ViewportCamera& camera, CameraProjection projection);
// Loads the orbit fields from the document's camera and leaves any scene
// view; the aspect is kept. A field that is not finite keeps its default.
void load_camera_state(ViewportCamera& camera, const CameraState& state);
// The orbit fields as the editor state stores them.
CameraState orbit_camera_state(const ViewportCamera& camera);

}  // namespace rulka::render
