#include "tools/handle_placement.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::ui {

namespace {

float points_per_pixel(const HandleView& view) { return view.pixels_per_point > 0.0f ? view.pixels_per_point : 1.0f; }

}  // namespace

Vector2 to_screen(Vector3 world, const HandleView& view) {
  const render::ScreenPoint p = render::project_to_screen(world, view.camera, view.rect);
  return {p.x, p.y};
}

std::array<float, 2> to_points(Vector2 pixels, const HandleView& view) {
  const float ppp = points_per_pixel(view);
  return {pixels.x / ppp, pixels.y / ppp};
}

std::array<float, 4> segment_points(Vector2 base, Vector2 tip, const HandleView& view) {
  const float ppp = points_per_pixel(view);
  return {base.x / ppp, base.y / ppp, tip.x / ppp, tip.y / ppp};
}

float drag_scale_per_pixel(const HandleView& view) {
  const render::ViewportCamera& camera = view.camera;
  if (camera.projection == CameraProjection::isometric)
    return camera.orthographic_scale / static_cast<float>(std::max(view.rect.height, 1u));
  return camera.distance / 500.0f;
}

float drag_scale_per_point(const HandleView& view) { return drag_scale_per_pixel(view) * points_per_pixel(view); }

ToolHandles arrow_handles(Vector3 base, Vector3 tip, const HandleView& view) {
  ToolHandles out;
  out.segments.push_back(segment_points(to_screen(base, view), to_screen(tip, view), view));
  out.drag_scale = drag_scale_per_point(view);
  return out;
}

Vector3 unit_or_zero(Vector3 v) {
  const float length = std::sqrt(dot(v, v));
  return length <= kFloatEpsilon ? Vector3{} : v / length;
}

const SceneObject* first_object_with_id(const ProjectModel& model, const Uuid& id) {
  const auto found =
      std::find_if(model.objects.begin(), model.objects.end(), [&](const SceneObject& o) { return o.id == id; });
  return found == model.objects.end() ? nullptr : &*found;
}

const SceneObject* primary_object(const ProjectModel& model, const SelectionState& selection) {
  const std::optional<Uuid> id = selection_primary_object_id(selection);
  return id ? first_object_with_id(model, *id) : nullptr;
}

std::optional<Vector3> outward_normal(std::span<const Vector3> corners, const Mesh& mesh) {
  if (corners.size() < 3) return std::nullopt;
  Vector3 n = unit_or_zero(cross(corners[1] - corners[0], corners[2] - corners[0]));
  std::vector<Vector3> all;
  all.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) all.push_back(v.position);
  const std::optional<Vector3> face_centre = render::points_centroid(corners);
  const std::optional<Vector3> mesh_centre = render::points_centroid(all);
  if (!face_centre || !mesh_centre) return std::nullopt;
  if (dot(*face_centre - *mesh_centre, n) < 0) n = -n;
  return n;
}

std::optional<Vector3> world_direction(Vector3 local, const SceneObject& object, const ObjectIndex& index) {
  const std::optional<Vector3> world = transform_object_vector_to_world(local, object, index);
  if (!world) return std::nullopt;
  const Vector3 d = unit_or_zero(*world);
  if (dot(d, d) <= 1e-8f) return std::nullopt;
  return d;
}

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

}  // namespace rulka::ui
