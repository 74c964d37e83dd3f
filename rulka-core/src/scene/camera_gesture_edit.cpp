/*
 * Turns one orbit, pan and zoom gesture on an object's camera into a document edit, leaving the
 * model itself unchanged. The turn is worked out in world space about a pivot, pan and perspective
 * zoom become an offset, and the new placement is converted back to the parent's space. No edit
 * results from a gesture that does nothing, from unusable numbers or from an object without a
 * camera.
 */
#include "rulka/core/scene/camera_gesture_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

constexpr float kOrbitRadiansPerUnit = 0.008f;
constexpr float kPanUnitsPerDistance = 1.0f / 500.0f;
constexpr float kMinDistance = 0.05f;
constexpr float kMaxDistance = 10000.0f;
constexpr float kMinOrthographicSize = 0.04f;
constexpr float kMaxOrthographicSize = 50.0f;

}  // namespace

std::optional<DocumentEdit> build_object_component_edit(const ProjectModel& model, const Uuid& object_id,
                                                        const CameraGesture& gesture) {
  const auto& [orbit, pan, zoom, orbit_distance] = gesture;
  if (orbit[0] == 0 && orbit[1] == 0 && pan[0] == 0 && pan[1] == 0 &&
      std::fabs(zoom - 1.0f) < std::numeric_limits<float>::epsilon()) {
    return std::nullopt;
  }
  for (const float value : {orbit[0], orbit[1], pan[0], pan[1], zoom, orbit_distance}) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  if (!(zoom > 0) || !(orbit_distance > 0)) return std::nullopt;

  const SceneObject* object = find_object(model, object_id);
  if (object == nullptr || !object->components || !object->components->camera) return std::nullopt;
  // A copy, so the object's other components pass through the edit as they were.
  SceneComponents components = *object->components;
  SceneCamera& camera = *components.camera;

  const auto frame = compute_object_world_transform(model.objects, object_id);
  if (!frame) return std::nullopt;
  const Vector3 eye = frame->position;

  // Without an aim target that can be found, the camera turns about its own eye, and
  // orbit_distance sets the scale of pan and zoom.
  Vector3 pivot = eye;
  float distance = std::max(orbit_distance, kMinDistance);
  if (components.aim) {
    if (const auto target = object_pivot_world_position(model.objects, components.aim->target_id)) {
      pivot = *target;
      distance = std::max(fused_length(*target - eye), kMinDistance);
    }
  }

  // Both axes come from the unturned frame, so the order of the product matters: yaw * pitch
  // pitches first. A drag of 100 units turns by 0.8 radians.
  const Affine3 yaw = rotation_from_axis_angle(frame->up, -kOrbitRadiansPerUnit * orbit[0], pivot);
  const Affine3 pitch = rotation_from_axis_angle(frame->right, kOrbitRadiansPerUnit * orbit[1], pivot);
  const Affine3 orbit_matrix = yaw * pitch;
  const Vector3 right = transform_direction(orbit_matrix, frame->right);
  const Vector3 up = transform_direction(orbit_matrix, frame->up);
  const Vector3 forward = transform_direction(orbit_matrix, frame->forward);

  const bool orthographic = camera.projection == SceneCameraProjection::orthographic;
  // Pan grows with the view: one unit moves the camera 0.02 at distance 10 and 0.2 at distance
  // 100.
  const float pan_scale = (orthographic ? camera.orthographic_size : distance) * kPanUnitsPerDistance;
  Vector3 offset = (up * pan[1] - right * pan[0]) * pan_scale;

  if (orthographic) {
    camera.orthographic_size =
        std::min(std::max(zoom * camera.orthographic_size, kMinOrthographicSize), kMaxOrthographicSize);
  } else {
    // Moving by d - d' along the turned forward leaves a camera that looks at
    // its target d' away from it.
    const float zoomed = std::min(std::max(zoom * distance, kMinDistance), kMaxDistance);
    // Distance 10 with zoom 0.5 gives 5, so the camera moves 5 forward; a zoom above 1 moves it
    // back.
    offset += forward * (distance - zoomed);
  }

  const auto world = object_world_matrix(model.objects, object_id);
  if (!world) return std::nullopt;
  Affine3 placed = orbit_matrix * *world;
  // Added after the turn, because the offset is already in world axes.
  placed.t += offset;

  const auto local = world_transform_to_parent_local(model.objects, *object, placed, object->transform.rotation);
  if (!local) return std::nullopt;

  edit::Batch batch;
  batch.edits.emplace_back(edit::SetObjectTransform{object_id, *local});
  batch.edits.emplace_back(edit::SetObjectComponents{std::move(components), object_id});
  return DocumentEdit(std::move(batch));
}

}  // namespace rulka
