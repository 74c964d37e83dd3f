#include "rulka/ui/pose/pose_preview.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/siphash.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {

namespace {

template <typename T>
void feed(SipHasher13& hasher, const T& value) {
  std::array<std::uint8_t, sizeof(T)> bytes;
  std::memcpy(bytes.data(), &value, sizeof(T));
  hasher.write(std::span<const std::uint8_t>(bytes));
}

void feed_id(SipHasher13& hasher, const Uuid& id) { hasher.write(std::span<const std::uint8_t>(id.bytes)); }

bool has_property_keys(const SceneObject& object) {
  return object.components && !object.components->property_keys.empty();
}

// The whole-frame floor of a clip's frame at the preview time; a frame the
// i32 cannot hold saturates.
std::int32_t clip_frame_at(const TransformAnimationClip& clip, double seconds) {
  const double frame = std::floor(clip_time_to_frame(clip, seconds));
  if (!(frame >= -2147483648.0)) return 0;
  return static_cast<std::int32_t>(std::min(frame, 2147483647.0));
}

bool clip_keys_object(const TransformAnimationClip& clip, const SceneObject& object) {
  if (find_object_track(clip, object.id) != nullptr) return true;
  if (!object.components) return false;
  return std::any_of(object.components->property_keys.begin(), object.components->property_keys.end(),
                     [&](const ScenePropertyKey& key) { return key.clip_id == clip.id; });
}

// The hash packed into the value block of the cache key, by bits.
std::vector<float> hash_values(std::uint64_t hash) {
  return {std::bit_cast<float>(static_cast<std::uint32_t>(hash)),
          std::bit_cast<float>(static_cast<std::uint32_t>(hash >> 32))};
}

// Seconds on the preview clock: the playback clock while it runs, else the
// frame over the target clip's rate (at least 1; 30 without the clip).
double pose_preview_time(const UiState& ui) {
  if (ui.timeline.current_clip_time) return *ui.timeline.current_clip_time;
  const TransformAnimationClip* clip = timeline_target_clip(ui.timeline, ui.document());
  const std::int32_t rate = clip ? std::max(clip->frame_rate, 1) : 30;
  return static_cast<double>(ui.timeline.current_frame) / rate;
}

// A 64-bit hash of what the posed copy depends on besides the revision and
// the selection: the target clip, the frames that sample property keys and
// every posed object's id and nine pose numbers (by bits).
std::uint64_t pose_content_hash(const UiState& ui, const IdMap<Transform>& pose) {
  SipHasher13 hasher(0, 0);
  const ProjectModel& model = ui.document().model;
  feed(hasher, static_cast<std::uint8_t>(ui.timeline.target_clip.has_value()));
  if (ui.timeline.target_clip) feed_id(hasher, *ui.timeline.target_clip);
  // Property keys are sampled per frame, so the frames enter the hash only
  // when some object has them.
  if (std::any_of(model.objects.begin(), model.objects.end(), has_property_keys)) {
    feed(hasher, ui.timeline.current_frame);
    if (ui.timeline.preview_all) {
      const double seconds = pose_preview_time(ui);
      for (const TransformAnimationClip& clip : model.animation.clips) feed(hasher, clip_frame_at(clip, seconds));
    }
  }
  for (const SceneObject& object : model.objects) {
    const auto found = pose.find(object.id);
    if (found == pose.end()) continue;
    const Transform& t = found->second;
    feed_id(hasher, object.id);
    for (const float value : {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z,
                              t.scale.x, t.scale.y, t.scale.z}) {
      feed(hasher, std::bit_cast<std::uint32_t>(value));
    }
  }
  return hasher.finish();
}

// A copy of the document's project model with the pose laid on and the
// camera and light settings of each keyed scene object sampled at its frame.
ProjectModel build_posed_model(const UiState& ui, const IdMap<Transform>& pose) {
  ProjectModel model = clone_document_model(ui.document().model);
  const AnimationLibrary& library = model.animation;
  const TransformAnimationClip* target = timeline_target_clip(ui.timeline, ui.document());
  const double seconds = pose_preview_time(ui);
  for (SceneObject& object : model.objects) {
    if (const auto found = pose.find(object.id); found != pose.end()) object.transform = found->second;
    if (!object.components) continue;
    const TransformAnimationClip* clip = nullptr;
    if (target != nullptr && clip_keys_object(*target, object)) {
      clip = target;
    } else if (ui.timeline.preview_all) {
      if (const auto chosen = ui.timeline.object_clips.find(object.id); chosen != ui.timeline.object_clips.end()) {
        clip = find_clip(library, chosen->second);
      }
    }
    if (clip == nullptr) continue;
    const std::int32_t frame = clip == target ? ui.timeline.current_frame : clip_frame_at(*clip, seconds);
    object.components = sample_scene_property_keys(*object.components, clip->id, frame);
  }
  return model;
}
}  // namespace

std::shared_ptr<const ProjectModel> update_pose_preview(UiState& ui) {
  if (!ui.timeline.timeline_open || !ui.timeline.target_clip) return nullptr;
  const IdMap<Transform> pose = evaluate_timeline_pose(ui.timeline, ui.document());
  const std::vector<float> values = hash_values(pose_content_hash(ui, pose));
  const std::uint64_t selection_stamp = selection_change_stamp(ui.document().selection);
  std::optional<ToolPreviewCache>& cache = ui.tools.tool_preview_cache;
  if (cache && cache->preview && cache->tool == static_cast<std::uint8_t>(CommandId::move) &&
      cache->flags == pose_preview_flags && cache->revision == ui.document().revision &&
      cache->selection_stamp == selection_stamp && same_preview_values(cache->values, values)) {
    return std::shared_ptr<const ProjectModel>(cache->preview, &cache->preview->model);
  }
  // A pose is drawn with the document's selection, so the copy carries none.
  auto preview = std::make_shared<ToolPreview>(ToolPreview{build_posed_model(ui, pose), std::nullopt});
  ToolPreviewCache next;
  next.tool = 0;
  next.flags = pose_preview_flags;
  next.revision = ui.document().revision;
  next.values = values;
  next.selection_stamp = selection_stamp;
  next.preview = std::move(preview);
  next.generation = ++ui.tools.last_preview_generation;
  cache = std::move(next);
  return std::shared_ptr<const ProjectModel>(cache->preview, &cache->preview->model);
}

std::optional<PreviewScene> timeline_preview_scene(UiState& ui) {
  std::shared_ptr<const ProjectModel> model = update_pose_preview(ui);
  if (!model) return std::nullopt;
  PreviewScene scene;
  scene.model = std::move(model);
  // The generation names the copy: a new one makes the shell sync again.
  scene.key.value = ui.tools.tool_preview_cache->generation;
  scene.key.flag_a = 0;
  scene.key.flag_b = pose_preview_flags;
  return scene;
}

}  // namespace rulka::ui
