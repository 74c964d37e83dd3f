/*
 * Turns a camera gesture into edits on one camera and commits them. With an animation cursor set,
 * the edit is built against a posed copy of the model, so it starts from the values at the cursor
 * frame and not from the static ones. Its members are then resolved one at a time: staged ones
 * only mark the outcome as changed, and the rest are gathered and committed as one batch under a
 * coalescing key for that camera.
 */
#include "rulka/core/command/camera_gestures.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/animation/scene_property_keys.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/resolve_edit.hpp"

namespace rulka {
namespace {

// Keyed cameras change only through their keys while the cursor is set: a
// changed camera becomes a key at the cursor frame, and the member's static
// values go back to the stored ones.
void key_camera_member(edit::SetObjectComponents& member, const SceneComponents& stored,
                       const AnimationCursor& cursor) {
  if (!member.components) return;
  // Keys in other clips do not count: a camera keyed only there is edited through its static
  // values.
  const bool keyed_in_clip = std::ranges::any_of(
      stored.property_keys, [&](const ScenePropertyKey& key) { return key.clip_id == cursor.clip_id; });
  if (!keyed_in_clip) return;
  const SceneComponents sampled = sample_scene_property_keys(stored, cursor.clip_id, cursor.frame);
  SceneComponents& components = *member.components;
  if (sampled.camera != components.camera) {
    // This must run before the stored camera is put back below. The call is given no separate
    // value, only the components, so afterwards it would find the old camera there.
    set_scene_property_key(components, cursor.clip_id, cursor.frame, cursor.key_interpolation);
  }
  components.camera = stored.camera;
  components.light = stored.light;
}

}  // namespace

EditOutcome apply_gesture_transform(Document& document, const Uuid& camera_id, const CameraGesture& gesture) {
  const std::optional<AnimationCursor> cursor = document.animation_cursor;
  std::optional<ProjectModel> posed;
  if (cursor) posed = posed_model_snapshot(document).model;

  std::optional<SceneComponents> stored;
  if (const SceneObject* camera = find_object(document.model, camera_id); camera != nullptr) {
    stored = camera->components;
  }
  if (posed && stored) {
    if (SceneObject* shown = find_object(*posed, camera_id); shown != nullptr) {
      // The gesture must start from the same sample that key_camera_member compares with, or an
      // untouched camera would look changed and gain a key.
      shown->components = sample_scene_property_keys(*stored, cursor->clip_id, cursor->frame);
    }
  }

  std::optional<DocumentEdit> built = build_object_component_edit(posed ? *posed : document.model, camera_id, gesture);
  if (!built) return unchanged_outcome();
  edit::Batch* members = built->get_if<edit::Batch>();
  if (members == nullptr) return unchanged_outcome();

  edit::Batch kept;
  bool staged = false;
  for (DocumentEdit& member : members->edits) {
    if (auto* components = member.get_if<edit::SetObjectComponents>(); components && stored && cursor) {
      key_camera_member(*components, *stored, *cursor);
    }
    EditResolution resolution = resolve_edit(document, std::move(member));
    if (auto* missing = std::get_if<EditResolution::MissingObject>(&resolution.value)) {
      // Returning here drops the edits gathered in kept, so none of them is committed.
      return failed_outcome(EditError{missing->object_id});
    }
    if (std::holds_alternative<EditResolution::Staged>(resolution.value)) {
      staged = true;
      continue;
    }
    kept.edits.push_back(std::move(std::get<EditResolution::Commit>(resolution.value).edit));
  }
  EditOutcome outcome = outcome_of_commit(commit_edit(document, std::move(kept), CoalescingKey::gesture(camera_id)));
  // A staged transform is a change too, though it records no history.
  if (outcome && staged) outcome->changed = true;
  return outcome;
}

}  // namespace rulka
