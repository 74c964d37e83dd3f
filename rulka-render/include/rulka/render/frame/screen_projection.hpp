#pragma once
// World points on the window surface, the one rule the overlays, handles,
// picks and region selection share, and an object's extent from the draw
// records.
#include <algorithm>
#include <optional>
#include <span>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

// camera_world_to_view, camera_view_to_ndc, then ndc_to_screen; the depth as
// the camera gives it. Nothing is clipped: a point behind a perspective
// camera still maps, and callers that must not draw it test the depth.
ScreenPoint project_to_screen(Vector3 world_point, const ViewportCamera& camera, const ViewportRect& rect);
// The same with the camera's constants worked out once.
ScreenPoint project_to_screen(Vector3 world_point, const CameraProjector& projector, const ViewportRect& rect);

// Surface pixels of normalised device x and y (a zero side counts as 1).
inline Vector2 ndc_to_screen(float ndc_x, float ndc_y, const ViewportRect& rect) {
  const auto w = static_cast<float>(std::max(rect.width, 1u));
  const auto h = static_cast<float>(std::max(rect.height, 1u));
  return {static_cast<float>(rect.x) + (ndc_x + 1.0f) * 0.5f * w,
          static_cast<float>(rect.y) + (1.0f - ndc_y) * 0.5f * h};
}

struct Bounds3 {
  Vector3 min{};
  Vector3 max{};
  friend constexpr bool operator==(const Bounds3&, const Bounds3&) = default;
};

// `start` grown by the world corners of the object's triangles and painted
// cells (a coordinate that is not a number leaves its bound alone); absent
// only when `start` was absent and no triangle matched.
std::optional<Bounds3> object_bounds_from_draw_records(const DrawList& records, const Uuid& object_id,
                                                       std::optional<Bounds3> start);

}  // namespace rulka::render
