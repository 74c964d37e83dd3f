#include "rulka/core/animation/animation_editing.hpp"

#include <algorithm>
#include <map>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_model.hpp"

namespace rulka {

Uuid set_transform_key(TransformAnimationClip& clip, const Uuid& object_id, TransformChannel channel,
                       std::int32_t frame, Vector3 value, KeyInterpolation interpolation) {
  frame = std::max(frame, 0);
  clip.duration_frames = std::max(clip.duration_frames, frame);
  ObjectTransformTrack* track = find_object_track(clip, object_id);
  if (track == nullptr) {
    ObjectTransformTrack fresh;
    fresh.id = new_uuid();
    fresh.target_object_id = object_id;
    clip.tracks.push_back(std::move(fresh));
    track = &clip.tracks.back();
  }
  std::vector<VectorKeyframe>& keys = channel_keys(*track, channel);
  for (VectorKeyframe& key : keys) {
    if (key.frame == frame) {
      key.value = value;
      key.interpolation = interpolation;
      return key.id;
    }
  }
  const Uuid id = new_uuid();
  keys.push_back(VectorKeyframe{id, frame, value, interpolation});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const VectorKeyframe& a, const VectorKeyframe& b) { return a.frame < b.frame; });
  return id;
}

IdSet key_transform_channels(TransformAnimationClip& clip, const Uuid& object_id,
                             std::span<const TransformChannel> channels, std::int32_t frame,
                             const Transform& transform, KeyInterpolation interpolation) {
  IdSet ids;
  for (const TransformChannel channel : channels) {
    Vector3 value = transform.position;
    if (channel == TransformChannel::rotation) {
      value = Vector3{transform.rotation.x, transform.rotation.y, transform.rotation.z};
    } else if (channel == TransformChannel::scale) {
      value = transform.scale;
    }
    ids.insert(set_transform_key(clip, object_id, channel, frame, value, interpolation));
  }
  return ids;
}

IdSet key_object_transform(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame,
                           const Transform& transform, KeyInterpolation interpolation) {
  return key_transform_channels(clip, object_id, kTransformChannels, frame, transform, interpolation);
}

AnimationLibrary normalize_animation_library(AnimationLibrary library) {
  library.schema_version = std::max<std::uint32_t>(library.schema_version, 2);
  for (TransformAnimationClip& clip : library.clips) {
    clip.frame_rate = std::clamp(clip.frame_rate, 1, 240);
    clip.duration_frames = std::max(clip.duration_frames, 1);
    for (ObjectTransformTrack& track : clip.tracks) {
      for (const TransformChannel channel : kTransformChannels) {
        std::vector<VectorKeyframe>& keys = channel_keys(track, channel);
        std::map<std::int32_t, VectorKeyframe> by_frame;
        for (VectorKeyframe& key : keys) {
          key.frame = std::max(key.frame, 0);
          by_frame.insert_or_assign(key.frame, std::move(key));
        }
        keys.clear();
        for (auto& [frame, key] : by_frame) keys.push_back(std::move(key));
      }
    }
  }
  return library;
}

}  // namespace rulka
