/*
 * Projects world points to pixels while keeping their depth, and separately gathers the world box
 * around the drawn triangles of one object.
 */
#include "rulka/render/frame/screen_projection.hpp"

#include <algorithm>
#include <limits>

namespace rulka::render {

ScreenPoint project_to_screen(Vector3 world_point, const ViewportCamera& camera, const ViewportRect& rect) {
  // Builds a projector on each call; for many points under one camera, build it once and use the
  // other overload.
  return project_to_screen(world_point, CameraProjector(camera), rect);
}

ScreenPoint project_to_screen(Vector3 world_point, const CameraProjector& projector, const ViewportRect& rect) {
  const NdcPoint ndc = projector.world_to_ndc(world_point);
  const Vector2 pixel = ndc_to_screen(ndc.x, ndc.y, rect);
  return {pixel.x, pixel.y, ndc.depth};
}

std::optional<Bounds3> object_bounds_from_draw_records(const DrawList& records, const Uuid& object_id,
                                                       std::optional<Bounds3> start) {
  // Passing an earlier result as start extends that box over several lists. Without a start or a
  // matching triangle the result is nullopt.
  std::optional<Bounds3> bounds = start;
  // Comparisons written so that a NaN coordinate changes nothing.
  const auto grow = [&](const Vector3& p) {
    if (!bounds) {
      // The first matching corner starts the box; its NaN coordinates stay
      // open until a number arrives.
      constexpr float inf = std::numeric_limits<float>::infinity();
      bounds = Bounds3{{inf, inf, inf}, {-inf, -inf, -inf}};
    }
    // Two separate tests, because the first number must set both ends of the inverted box.
    const auto one = [](float& lo, float& hi, float v) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    };
    one(bounds->min.x, bounds->max.x, p.x);
    one(bounds->min.y, bounds->max.y, p.y);
    one(bounds->min.z, bounds->max.z, p.z);
  };
  for (const DrawnMesh& mesh : records.meshes) {
    if (mesh.object_id != object_id) continue;
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      for (const Vector3& p : triangle_world_corners(mesh, k)) grow(p);
    }
  }
  return bounds;
}

}  // namespace rulka::render
