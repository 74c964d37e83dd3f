/*
 * Writes, copies, pastes, moves and deletes keys in animation clips, and brings a whole library
 * into a regular form. Keying a transform and pasting both go through set_transform_key, which
 * creates the object's track when needed, reuses a key already on the frame and keeps the list
 * sorted. Moving keys re-sorts its lists too, since sampling searches them by frame. Selections
 * are sets of key ids, so reordering a list does not disturb them.
 */
#include "rulka/core/animation/animation_editing.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_model.hpp"

namespace rulka {
namespace {

// Clamps where a plain cast would wrap: 2147483647 + 10 stays at 2147483647.
std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void sort_by_frame(std::vector<VectorKeyframe>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const VectorKeyframe& a, const VectorKeyframe& b) { return a.frame < b.frame; });
}

}  // namespace

// Negative frames land on 0. A key already on the frame is overwritten in place and keeps its id;
// the id returned is that of the key written either way.
Uuid set_transform_key(TransformAnimationClip& clip, const Uuid& object_id, TransformChannel channel,
                       std::int32_t frame, Vector3 value, KeyInterpolation interpolation) {
  frame = std::max(frame, 0);
  // The clip grows to hold the key and never shrinks here: keying frame 80 in a 60-frame clip
  // makes it 80 long.
  clip.duration_frames = std::max(clip.duration_frames, frame);
  ObjectTransformTrack* track = find_object_track(clip, object_id);
  if (track == nullptr) {
    ObjectTransformTrack fresh;
    fresh.id = new_uuid();
    fresh.target_object_id = object_id;
    clip.tracks.push_back(std::move(fresh));
    // Taken after the push_back, which may move the tracks; track pointers got before the call may
    // no longer be valid.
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
  sort_by_frame(keys);
  return id;
}

// Sums below 0 collapse onto frame 0: with offset -10, copied frames 0 and 5 of one channel both
// land there, the later one wins and the set holds a single id for the two.
IdSet paste_keys(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame_offset,
                 std::span<const CopiedKey> clipboard) {
  IdSet ids;
  for (const CopiedKey& key : clipboard) {
    const std::int32_t frame = saturate_i32(std::int64_t{frame_offset} + key.frame);
    ids.insert(set_transform_key(clip, object_id, key.channel, frame, key.value, key.interpolation));
  }
  return ids;
}

// Frames in the result count from the earliest copied key, so keys at 12 and 20 become 0 and 8.
// The source object is not recorded: keys copied from several tracks all paste onto one object.
std::vector<CopiedKey> copy_selected_keys(const TransformAnimationClip& clip, const IdSet& selection) {
  std::vector<CopiedKey> copied;
  if (selection.empty()) return copied;
  for (const ObjectTransformTrack& track : clip.tracks) {
    for (const TransformChannel channel : kTransformChannels) {
      for (const VectorKeyframe& key : channel_keys(track, channel)) {
        if (selection.contains(key.id)) copied.push_back(CopiedKey{key.frame, key.value, key.interpolation, channel});
      }
    }
  }
  if (copied.empty()) return copied;
  std::stable_sort(copied.begin(), copied.end(),
                   [](const CopiedKey& a, const CopiedKey& b) { return a.frame < b.frame; });
  const std::int64_t earliest = copied.front().frame;
  for (CopiedKey& key : copied) key.frame = saturate_i32(std::int64_t{key.frame} - earliest);
  return copied;
}

namespace {

// Removes every track whose three key lists are empty.
void remove_empty_tracks(TransformAnimationClip& clip) {
  std::erase_if(clip.tracks, [](const ObjectTransformTrack& track) {
    return track.position_keys.empty() && track.rotation_keys.empty() && track.scale_keys.empty();
  });
}

}  // namespace

// Tracks without keys are removed even when the selection is empty.
void delete_selected_keys(TransformAnimationClip& clip, const IdSet& selection) {
  if (!selection.empty()) {
    for (ObjectTransformTrack& track : clip.tracks) {
      for (const TransformChannel channel : kTransformChannels) {
        std::erase_if(channel_keys(track, channel),
                      [&](const VectorKeyframe& key) { return selection.contains(key.id); });
      }
    }
  }
  remove_empty_tracks(clip);
}

// Shifts the selected keys as one block and returns the shift really applied, which the clip
// bounds may have cut short; 0 when the clip holds no selected key.
std::int32_t move_selected_keys(TransformAnimationClip& clip, const IdSet& selection, std::int32_t delta) {
  if (selection.empty()) return 0;
  // A drag moves a handful of keys through tens of thousands every frame:
  // a few plain comparisons beat the keyed hash, and each key is looked up
  // once to find the lists that hold selected keys.
  std::vector<Uuid> few;
  if (selection.size() <= 16) few.assign(selection.begin(), selection.end());
  const auto selected = [&](const VectorKeyframe& key) {
    return few.empty() ? selection.contains(key.id) : std::find(few.begin(), few.end(), key.id) != few.end();
  };
  std::optional<std::int32_t> lowest;
  std::optional<std::int32_t> highest;
  std::vector<std::vector<VectorKeyframe>*> touched;
  for (ObjectTransformTrack& track : clip.tracks) {
    for (const TransformChannel channel : kTransformChannels) {
      std::vector<VectorKeyframe>& keys = channel_keys(track, channel);
      bool any = false;
      for (const VectorKeyframe& key : keys) {
        if (!selected(key)) continue;
        any = true;
        lowest = std::min(lowest.value_or(key.frame), key.frame);
        highest = std::max(highest.value_or(key.frame), key.frame);
      }
      if (any) touched.push_back(&keys);
    }
  }
  if (!lowest) return 0;

  // 64-bit bounds: a clip may hold keys at the 32-bit limit after a paste.
  const std::int64_t low = -std::int64_t{*lowest};
  // With duration 100 and selected keys at 10 and 90 the shift is held to -10..10, so a delta of
  // 30 gives 10. A selection spanning more than the clip would put high under low, which
  // std::clamp does not permit; the max prevents that.
  const std::int64_t high = std::max(low, std::int64_t{clip.duration_frames} - *highest);
  const std::int64_t applied = std::clamp(std::int64_t{delta}, low, high);

  std::unordered_set<std::int32_t> destinations;
  for (std::vector<VectorKeyframe>* list : touched) {
    std::vector<VectorKeyframe>& keys = *list;
    // Destinations come from the old frames, so they are collected before any key moves.
    // Unselected keys found there are dropped to leave the frame to the moved key; selected ones
    // are spared, as they all move by the same amount.
    destinations.clear();
    for (const VectorKeyframe& key : keys) {
      if (selected(key)) destinations.insert(saturate_i32(key.frame + applied));
    }
    std::erase_if(keys, [&](const VectorKeyframe& key) { return !selected(key) && destinations.contains(key.frame); });
    for (VectorKeyframe& key : keys) {
      if (selected(key)) key.frame = saturate_i32(key.frame + applied);
    }
    sort_by_frame(keys);
  }
  return saturate_i32(applied);
}

// Ascending and without repeats, over the whole clip when no object is given. std::unique drops
// only neighbouring repeats, hence the sort before it.
std::vector<std::int32_t> clip_key_frames(const TransformAnimationClip& clip, const std::optional<Uuid>& object_id) {
  std::vector<std::int32_t> frames;
  for (const ObjectTransformTrack& track : clip.tracks) {
    if (object_id && track.target_object_id != *object_id) continue;
    for (const TransformChannel channel : kTransformChannels) {
      for (const VectorKeyframe& key : channel_keys(track, channel)) frames.push_back(key.frame);
    }
  }
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

// The duration can't be cut below the last key or below 1: asking for 30 with a key at 48 gives
// 48.
void set_clip_duration(TransformAnimationClip& clip, std::int32_t duration) {
  std::int32_t last_key = 0;
  for (const ObjectTransformTrack& track : clip.tracks) {
    for (const TransformChannel channel : kTransformChannels) {
      const std::vector<VectorKeyframe>& keys = channel_keys(track, channel);
      for (const VectorKeyframe& key : keys) last_key = std::max(last_key, key.frame);
    }
  }
  clip.duration_frames = std::max({1, duration, last_key});
}

namespace {

// set_transform_key for each listed channel with the transform's position,
// rotation or scale; the ids of the keys written.
IdSet key_transform_channels(TransformAnimationClip& clip, const Uuid& object_id,
                             std::span<const TransformChannel> channels, std::int32_t frame, const Transform& transform,
                             KeyInterpolation interpolation) {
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

}  // namespace

IdSet key_object_transform(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame,
                           const Transform& transform, KeyInterpolation interpolation) {
  return key_transform_channels(clip, object_id, kTransformChannels, frame, transform, interpolation);
}

// Afterwards every key list is strictly ascending by frame, starting at 0 or later. The duration
// is only raised to 1, not stretched to the last key.
AnimationLibrary normalize_animation_library(AnimationLibrary library) {
  library.schema_version = std::max<std::uint32_t>(library.schema_version, 2);
  for (TransformAnimationClip& clip : library.clips) {
    clip.frame_rate = std::clamp(clip.frame_rate, 1, 240);
    clip.duration_frames = std::max(clip.duration_frames, 1);
    for (ObjectTransformTrack& track : clip.tracks) {
      for (const TransformChannel channel : kTransformChannels) {
        std::vector<VectorKeyframe>& keys = channel_keys(track, channel);
        // Nearly every list is normal already (each timeline edit commits the
        // whole library); only rebuild the ones that are not.
        const bool normal =
            std::adjacent_find(keys.begin(), keys.end(),
                               [](const auto& a, const auto& b) { return a.frame >= b.frame; }) == keys.end() &&
            (keys.empty() || keys.front().frame >= 0);
        if (normal) continue;
        // Negative frames move to 0, and of keys sharing a frame the last in list order stays:
        // frames -3, 0, 5 become 0 and 5, with the key that was at 0 kept.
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
