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

Vector3 unit_or_zero(Vector3 v) {
  const float length = std::sqrt(dot(v, v));
  return length <= kFloatEpsilon ? Vector3{} : v / length;
}

Vector2 screen(Vector3 world, const ViewportRenderer& renderer, const ViewportRect& rect) {
  const ScreenPoint p = project_to_screen(world, renderer.camera, rect);
  return {p.x, p.y};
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

// The face normal from its first three corners, turned away from the centroid
// of all the mesh's vertex positions.
std::optional<Vector3> outward_normal(std::span<const Vector3> corners, const Mesh& mesh) {
  if (corners.size() < 3) return std::nullopt;
  Vector3 n = unit_or_zero(cross(corners[1] - corners[0], corners[2] - corners[0]));
  std::vector<Vector3> all;
  all.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) all.push_back(v.position);
  const std::optional<Vector3> face_centre = points_centroid(corners);
  const std::optional<Vector3> mesh_centre = points_centroid(all);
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

// Model units per pixel from the orbit camera whatever view is shown: the
// isometric height over the rectangle's height, else distance / 500.
float tool_drag_scale(const ViewportRenderer& renderer, const ViewportRect& rect) {
  const ViewportCamera& camera = renderer.camera;
  if (camera.projection == 1) return camera.orthographic_scale / static_cast<float>(std::max(rect.height, 1u));
  return camera.distance / 500.0f;
}

}  // namespace

std::optional<InsetToolHandle> project_inset_handle(const ViewportRenderer& renderer, const ProjectModel& model,
                                                    const SelectionState& selection, const ViewportRect& rect,
                                                    float amount, bool region) {
  if (!(amount > 0) || selection.mode != SelectionMode::face) return std::nullopt;
  const std::optional<Uuid> primary = selection_primary_object_id(selection);
  if (!primary || renderer.display.empty()) return std::nullopt;
  const ObjectIndex index = index_objects_by_id(model.objects);
  InsetToolHandle out;
  bool primary_seen = false;
  for (const SceneObject& object : model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    IdSet faces;
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) faces.insert(face.id);
    }
    const bool is_primary = object.id == *primary && !primary_seen;
    if (is_primary) primary_seen = true;
    bool first_record = true;
    for (const InsetOutline& outline : inset_preview_outlines(object.mesh, faces, amount, region)) {
      const std::optional<std::vector<Vector3>> outer = to_world(outline.outer, object, index);
      const std::optional<std::vector<Vector3>> inner = to_world(outline.inner, object, index);
      if (!outer || !inner) continue;
      std::vector<Vector2> polygon;
      for (const Vector3& p : *inner) polygon.push_back(screen(p, renderer, rect));
      if (is_primary && first_record) {
        for (std::size_t i = 0; i < std::min(outer->size(), polygon.size()); ++i) {
          out.spokes.emplace_back(screen((*outer)[i], renderer, rect), polygon[i]);
        }
      }
      first_record = false;
      out.outlines.push_back(std::move(polygon));
    }
  }
  if (out.spokes.empty()) return std::nullopt;
  out.drag_scale = tool_drag_scale(renderer, rect);
  return out;
}

std::optional<ArcToolHandle> project_arc_handle(const ViewportRenderer& renderer, const ProjectModel& model,
                                                const SelectionState& selection, const ViewportRect& rect,
                                                float grid_step, float height) {
  if (!std::isfinite(height) || selection.mode != SelectionMode::face || selection.face_ids.empty()) {
    return std::nullopt;
  }
  const SceneObject* object = primary_object(model, selection);
  if (object == nullptr || renderer.display.empty()) return std::nullopt;
  const Face* face = first_selected_face(object->mesh.faces, selection);
  if (face == nullptr || face->vertex_ids.size() != 4) return std::nullopt;
  const std::optional<std::vector<Vector3>> corners =
      collect_vertex_positions(face->vertex_ids, index_vertex_positions(object->mesh.vertices));
  if (!corners) return std::nullopt;
  const std::optional<Vector3> normal = outward_normal(*corners, object->mesh);
  if (!normal) return std::nullopt;
  const ObjectIndex index = index_objects_by_id(model.objects);
  const std::optional<std::vector<Vector3>> world = to_world(*corners, *object, index);
  if (!world) return std::nullopt;
  const std::optional<Vector3> origin = points_centroid(*world);
  const std::optional<Vector3> d = world_direction(*normal, *object, index);
  if (!origin || !d) return std::nullopt;
  ArcToolHandle out;
  for (std::size_t i = 0; i < 4; ++i) out.corners[i] = screen((*world)[i], renderer, rect);
  out.anchor = screen(*origin, renderer, rect);
  out.tip = screen(*origin + *d * std::max(grid_step, std::max(height, 0.0f)), renderer, rect);
  out.drag_scale = tool_drag_scale(renderer, rect);
  return out;
}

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
  for (std::size_t i = 0; i < 3; ++i) out.axis_offsets[i] = screen(origin + axes[i], renderer, rect) - out.origin;
  return out;
}

}  // namespace rulka::render
