/*
 * Shared geometry for placing tool handles: it finds the object and face a handle belongs to,
 * derives a world-space origin and direction, and maps them to the screen. Projection yields
 * pixels, which are divided by the pixels per point before they are handed out as handle segments.
 * Lookups and conversions that can fail return null or an empty optional, so callers can drop the
 * handle instead of drawing it in a wrong place.
 */
#include "tools/handle_placement.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::ui {

namespace {

// A zero or negative ratio falls back to 1, which keeps the divisions below valid.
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

// World units covered by one pixel of drag. In the isometric case the view scale is spread over
// the height, so a scale of 10 on 500 pixels gives 0.02; otherwise it grows with camera distance,
// and a distance of 5 gives 0.01. The height is held to at least 1 to avoid dividing by zero.
float drag_scale_per_pixel(const HandleView& view) {
  const render::ViewportCamera& camera = view.camera;
  if (camera.projection == CameraProjection::isometric)
    return camera.orthographic_scale / static_cast<float>(std::max(view.rect.height, 1u));
  return camera.distance / 500.0f;
}

// One point spans several pixels on a dense display, so the scale is multiplied here where
// positions are divided: 0.02 per pixel at 2 pixels per point is 0.04 per point.
float drag_scale_per_point(const HandleView& view) { return drag_scale_per_pixel(view) * points_per_pixel(view); }

ToolHandles arrow_handles(Vector3 base, Vector3 tip, const HandleView& view) {
  ToolHandles out;
  out.segments.push_back(segment_points(to_screen(base, view), to_screen(tip, view), view));
  out.drag_scale = drag_scale_per_point(view);
  return out;
}

// Vectors too short to normalise become zero instead of dividing by a tiny length; callers test
// for that zero.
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

// Takes the plane from the first three corners, then picks the side facing away from the centroid
// of the mesh's vertices. If those three corners lie on one line the result is a zero vector, not
// an empty optional; world_direction rejects it later.
std::optional<Vector3> outward_normal(std::span<const Vector3> corners, const Mesh& mesh) {
  if (corners.size() < 3) return std::nullopt;
  Vector3 n = unit_or_zero(cross(corners[1] - corners[0], corners[2] - corners[0]));
  std::vector<Vector3> all;
  all.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) all.push_back(v.position);
  const std::optional<Vector3> face_centre = render::points_centroid(corners);
  const std::optional<Vector3> mesh_centre = render::points_centroid(all);
  if (!face_centre || !mesh_centre) return std::nullopt;
  // A negative dot product means the normal points back towards the mesh centre. With the face
  // centre at y = 1, the mesh centre at y = 0 and a normal of (0, -1, 0), the product is -1 and
  // the normal flips to (0, 1, 0).
  if (dot(*face_centre - *mesh_centre, n) < 0) n = -n;
  return n;
}

std::optional<Vector3> world_direction(Vector3 local, const SceneObject& object, const ObjectIndex& index) {
  const std::optional<Vector3> world = transform_object_vector_to_world(local, object, index);
  if (!world) return std::nullopt;
  // Normalised again after the transform, since the object's scale can change the length. The
  // result is either zero or about one unit long, so the small threshold separates the two
  // cleanly.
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
    // One failed point discards the whole list, so the result always matches the input in count
    // and order.
    if (!world) return std::nullopt;
    out.push_back(*world);
  }
  return out;
}

// Prefers the active face if it is also selected, otherwise the first selected face in mesh order.
// With B and C selected out of A, B, C, an active C returns C and no active face returns B.
const Face* first_selected_face(std::span<const Face> faces, const SelectionState& selection) {
  const Face* first = nullptr;
  const bool active_selected = selection.active_face_id && selection.face_ids.contains(*selection.active_face_id);
  for (const Face& face : faces) {
    if (active_selected && face.id == *selection.active_face_id) return &face;
    if (first == nullptr && selection.face_ids.contains(face.id)) {
      // With a selected active face the search goes on, and this one is kept as the fallback in
      // case the active id isn't among these faces.
      first = &face;
      if (!active_selected) return first;
    }
  }
  return first;
}

// Returns the base and tip, in world space, of an arrow standing on the active or first selected
// face. It needs face mode, and the returned pointer into the objects is used only within this
// call.
std::optional<std::pair<Vector3, Vector3>> active_face_normal_handle(std::span<const SceneObject> objects,
                                                                     const SelectionState& selection,
                                                                     float handle_scale) {
  if (selection.mode != SelectionMode::face || selection.face_ids.empty()) return std::nullopt;
  const std::optional<Uuid> primary = selection_primary_object_id(selection);
  if (!primary) return std::nullopt;
  const auto object =
      std::find_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return o.id == *primary; });
  if (object == objects.end()) return std::nullopt;
  const Face* face = first_selected_face(object->mesh.faces, selection);
  if (face == nullptr) return std::nullopt;

  const IdMap<Vector3> positions = index_vertex_positions(object->mesh.vertices);
  const std::vector<Vector3> corners = known_positions_of_ids(face->vertex_ids, positions);
  // Unknown vertex ids are skipped by the lookup, so a shorter list means a corner is missing and
  // the centre would be off.
  if (corners.size() < 3 || corners.size() < face->vertex_ids.size()) return std::nullopt;
  Vector3 normal = unit_or_zero(cross(corners[1] - corners[0], corners[2] - corners[0]));
  // Rejects a face whose first three corners lie on one line, before the zero normal reaches the
  // side test.
  if (dot(normal, normal) <= 1e-8f) return std::nullopt;

  std::vector<Vector3> all_positions;
  all_positions.reserve(object->mesh.vertices.size());
  for (const Vertex& vertex : object->mesh.vertices) all_positions.push_back(vertex.position);
  const std::optional<Vector3> face_centre = render::points_centroid(corners);
  const std::optional<Vector3> mesh_centre = render::points_centroid(all_positions);
  if (!face_centre || !mesh_centre) return std::nullopt;
  if (dot(*face_centre - *mesh_centre, normal) < 0) normal = -normal;

  const ObjectIndex index = index_objects_by_id(objects);
  std::vector<Vector3> world_corners;
  world_corners.reserve(corners.size());
  for (const Vector3& corner : corners) {
    const std::optional<Vector3> world = transform_object_point_to_world(corner, *object, index);
    if (!world) return std::nullopt;
    world_corners.push_back(*world);
  }
  const std::optional<Vector3> origin = render::points_centroid(world_corners);
  const std::optional<Vector3> world_normal = transform_object_vector_to_world(normal, *object, index);
  if (!origin || !world_normal) return std::nullopt;
  // The direction must be one unit long here, because it is multiplied by the arrow length below.
  const Vector3 direction = unit_or_zero(*world_normal);
  if (dot(direction, direction) <= 1e-8f) return std::nullopt;
  // A handle scale of 2 gives an arrow of 2.5; below 0.44 the minimum of 0.55 takes over.
  const float length = std::max(1.25f * handle_scale, 0.55f);
  return std::pair{*origin, *origin + direction * length};
}

}  // namespace rulka::ui
