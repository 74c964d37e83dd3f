/*
 * Turns the points of modelling tools into viewport pixel positions. Object-local points first go
 * through the object's parent chain to world space and then share the camera projection with
 * points already given in world space. The functions that return an optional give nothing when the
 * renderer's display is empty or a point cannot be placed. No state is kept between calls.
 */
#include "rulka/render/handles/tool_handles.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"
#include "rulka/core/modeling/inset_preview.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render {
namespace {

Vector2 screen(Vector3 world, const ViewportRenderer& renderer, const ViewportRect& rect) {
  const ScreenPoint p = project_to_screen(world, renderer.camera, rect);
  return {p.x, p.y};
}

// With a repeated id the first object wins. The pointer points into model.objects, so it holds
// only while that vector is left alone.
const SceneObject* first_object_with_id(const ProjectModel& model, const Uuid& id) {
  const auto found =
      std::find_if(model.objects.begin(), model.objects.end(), [&](const SceneObject& o) { return o.id == id; });
  return found == model.objects.end() ? nullptr : &*found;
}

// All or nothing: one point that cannot be placed discards the whole list, so a result lines up
// with the input index by index. An empty input gives an empty list, not nullopt.
std::optional<std::vector<Vector3>> to_world(std::span<const Vector3> points, const SceneObject& object,
                                             const ObjectIndex& index) {
  std::vector<Vector3> out;
  out.reserve(points.size());
  for (const Vector3& p : points) {
    const std::optional<Vector3> world = transform_object_point_to_world(p, object, index);
    if (!world) return std::nullopt;
    out.push_back(*world);
  }
  return out;
}

}  // namespace

std::optional<std::vector<Vector2>> project_cut_points(const ViewportRenderer& renderer, const ProjectModel& model,
                                                       const ViewportRect& rect, const Uuid& target,
                                                       std::span<const Vector3> points) {
  const SceneObject* object = first_object_with_id(model, target);
  if (object == nullptr || renderer.display.empty()) return std::nullopt;
  const std::optional<std::vector<Vector3>> world = to_world(points, *object, index_objects_by_id(model.objects));
  if (!world) return std::nullopt;
  return project_lathe_profile_points(renderer, rect, *world);
}

std::vector<Vector2> project_lathe_profile_points(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                  std::span<const Vector3> world_points) {
  std::vector<Vector2> out;
  out.reserve(world_points.size());
  for (const Vector3& p : world_points) out.push_back(screen(p, renderer, rect));
  return out;
}

std::optional<GizmoAxes> project_gizmo_axes(const ViewportRenderer& renderer, const ViewportRect& rect, Vector3 origin,
                                            const std::array<Vector3, 3>& axes) {
  if (renderer.display.empty()) return std::nullopt;
  GizmoAxes out;
  out.origin = screen(origin, renderer, rect);
  // Axis tips are stored relative to the projected origin: an origin at (100, 80) and a tip at
  // (140, 70) give (40, -10).
  for (std::size_t i = 0; i < 3; ++i) out.axis_offsets[i] = screen(origin + axes[i], renderer, rect) - out.origin;
  return out;
}

}  // namespace rulka::render
