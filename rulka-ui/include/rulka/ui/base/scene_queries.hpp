#pragma once
// Read-only queries the panels run over the document every frame. Each
// returns a new list in document order (or an empty one) and never copies a
// mesh.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka::ui {

// Ids of the clips that animate `object_id`: a track targets it, or the
// object holds a scene property key of the clip. Clip order.
std::vector<Uuid> collect_selected_object_ids(std::span<const TransformAnimationClip> clips,
                                              const std::optional<Uuid>& object_id,
                                              std::span<const SceneObject> objects);

// Objects visible together with all their ancestors (the rule of
// is_object_visible: a missing parent or a cycle ends the walk as visible).
// Linear in the objects: one hashed lookup per object, each chain walked
// once (answers are shared along it).
std::vector<const SceneObject*> collect_visible_objects(std::span<const SceneObject> objects);

struct SceneCameraEntry {
  Uuid object_id;
  std::string name;
  friend bool operator==(const SceneCameraEntry&, const SceneCameraEntry&) = default;
};
// Objects whose scene components include a camera.
std::vector<SceneCameraEntry> list_scene_cameras(std::span<const SceneObject> objects);

struct ClipTarget {
  Uuid object_id;
  Transform transform;
  friend bool operator==(const ClipTarget&, const ClipTarget&) = default;
};
// Objects in `selected` or the selection's primary object, with the pose on
// screen (`poses`) where it has one, else their own transform.
std::vector<ClipTarget> collect_clip_targets(std::span<const SceneObject> objects, const IdSet& selected,
                                             const SelectionState& selection, const IdMap<Transform>& poses);

struct PoseTarget {
  TransformChannel channel;
  VectorKeyframe key;
  friend bool operator==(const PoseTarget&, const PoseTarget&) = default;
};
// Selected keys: tracks in order, channels position, rotation, scale, keys
// in stored order.
std::vector<PoseTarget> collect_pose_targets(std::span<const ObjectTransformTrack> tracks, const IdSet& key_ids);

// Split at commas, trimmed, empty pieces dropped.
std::vector<std::string> parse_tag_list(std::string_view text);

// Advances over ASCII letters, digits, '_' and '-'. At any other character
// consumes it too and returns true; at the end returns false.
bool scan_url_token(std::string_view::const_iterator& cursor, std::string_view::const_iterator end);

}  // namespace rulka::ui
