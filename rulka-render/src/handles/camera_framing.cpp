/*
 * Aims the orbit camera at the selection, the whole mesh or the origin, sizing the view from the
 * bounding box of the points. Each command refuses to act while a scene view is active, and resets
 * the studio's accumulated samples once it changes the camera, since they belong to the old view.
 */
#include "rulka/render/handles/camera_framing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace rulka::render {
namespace {

// The framing of a point set: the centre of its box (in double precision),
// distance max(2.25 largest side, 3) and isometric height max(1.35 max(diagonal,
// largest side), 3). Nothing for no points.
struct Framing {
  Vector3 target{};
  float distance = 0;
  float orthographic_scale = 0;
};

struct ViewAngles {
  float pitch;
  float yaw;
};
// Indexed by the value of StandardView, so the order must follow that enum. Angles are in radians:
// the first row looks straight down, the last straight up.
constexpr std::array<ViewAngles, 6> kStandardViews{{{1.5707964f, 0.0f},
                                                    {0.0f, 0.0f},
                                                    {0.0f, 1.5707964f},
                                                    {0.0f, 3.1415927f},
                                                    {0.0f, -1.5707964f},
                                                    {-1.5707964f, 0.0f}}};

void apply(ViewportCamera& camera, const Framing& framing) {
  camera.target = framing.target;
  camera.distance = framing.distance;
  camera.orthographic_scale = framing.orthographic_scale;
}

std::vector<Vector3> all_vertex_positions(const ViewportRenderer& renderer) {
  std::vector<Vector3> out;
  out.reserve(renderer.vertex_records.size());
  for (const VertexRecord& v : renderer.vertex_records) out.push_back(v.position);
  return out;
}

// A box of 2 x 1 x 1 has largest side 2 and diagonal about 2.45, giving distance 4.5 and height
// about 3.31. A single point has no extent and gets the minimum of 3 for both.
std::optional<Framing> frame_points(std::span<const Vector3> points) {
  if (points.empty()) return std::nullopt;
  Vector3 lo = points[0];
  Vector3 hi = points[0];
  for (const Vector3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vector3 e = hi - lo;
  const float largest = std::max({e.x, e.y, e.z});
  const float diagonal = std::sqrt(dot(e, e));
  const auto mid = [](float a, float b) {
    // Adding in double keeps the sum of two large floats from overflowing.
    return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
  };
  return Framing{{mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)},
                 std::max(2.25f * largest, 3.0f),
                 std::max(1.35f * std::max(diagonal, largest), 3.0f)};
}

}  // namespace

void set_standard_view(ViewportRenderer& renderer, StandardView view) {
  const std::size_t index = std::to_underlying(view);
  if (renderer.camera.scene_view || index >= kStandardViews.size()) return;
  ViewportCamera& camera = renderer.camera;
  camera.pitch = kStandardViews[index].pitch;
  camera.yaw = kStandardViews[index].yaw;
  camera.projection = CameraProjection::isometric;
  // Prefers the selection and falls back to the whole mesh. With no vertices at all the angles and
  // projection still change, but target and sizes stay.
  std::vector<Vector3> points = selected_element_positions(renderer);
  if (points.empty()) points = all_vertex_positions(renderer);
  if (const std::optional<Framing> framing = frame_points(points)) apply(camera, *framing);
  renderer.studio.accumulated_samples = 0;
}

void look_at_selected(ViewportRenderer& renderer) {
  if (renderer.camera.scene_view) return;
  const std::optional<Framing> framing = frame_points(selected_element_positions(renderer));
  // With nothing selected the camera and accumulated samples stay as they are; there is no
  // fallback to the whole mesh.
  if (!framing) return;
  apply(renderer.camera, *framing);
  renderer.studio.accumulated_samples = 0;
}

void look_at_center(ViewportRenderer& renderer) {
  if (renderer.camera.scene_view) return;
  // Targets the world origin, not the mesh's centre; the mesh supplies only the sizes. A small
  // mesh at x = 100 therefore gives a close view of the origin.
  renderer.camera.target = {0, 0, 0};
  if (const std::optional<Framing> framing = frame_points(all_vertex_positions(renderer))) {
    renderer.camera.distance = framing->distance;
    renderer.camera.orthographic_scale = framing->orthographic_scale;
  }
  renderer.studio.accumulated_samples = 0;
}

}  // namespace rulka::render
