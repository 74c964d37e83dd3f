#pragma once
// Changing animation clips: setting, pasting, copying, moving and deleting
// transform keys, the clip's length, and bringing a library into its normal
// form. Every change keeps each channel sorted by frame (stable) with at most
// one key per frame, and frames at 0 or above.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// Writes one key of the object's track (the track is appended when missing)
// at max(frame, 0): a key already on that frame takes the value and
// interpolation and keeps its id; otherwise a fresh key is added and the
// channel re-sorted by frame (stable). The clip grows to cover the frame.
// Returns the key's id.
Uuid set_transform_key(TransformAnimationClip& clip, const Uuid& object_id, TransformChannel channel,
                       std::int32_t frame, Vector3 value, KeyInterpolation interpolation);

// Keys position, rotation and scale.
IdSet key_object_transform(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame,
                           const Transform& transform, KeyInterpolation interpolation);

// One key on the timeline's clipboard; frames are relative to the earliest
// copied key.
struct CopiedKey {
  std::int32_t frame = 0;
  Vector3 value{};
  KeyInterpolation interpolation = KeyInterpolation::linear;
  TransformChannel channel = TransformChannel::position;
  friend bool operator==(const CopiedKey&, const CopiedKey&) = default;
};

// Sets every clipboard key on the object's track at offset + its frame (the
// sum saturates at the 32-bit limits, then clamps at 0). The ids set: the
// new key selection.
IdSet paste_keys(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame_offset,
                 std::span<const CopiedKey> clipboard);

// The selected keys (tracks in order, channels position, rotation, scale),
// stably sorted by frame, frames made relative to the smallest.
std::vector<CopiedKey> copy_selected_keys(const TransformAnimationClip& clip, const IdSet& selection);

// Removes the selected keys, then every track left without keys.
void delete_selected_keys(TransformAnimationClip& clip, const IdSet& selection);

// Moves the selected keys by `delta` clamped so that none goes below frame 0
// or past the clip's end (selected keys that already lie past the end are
// pulled back to it, whatever the request).
// An unselected key on a frame a selected key moves to is removed. Returns
// the delta applied; 0 when no selected key is in the clip.
std::int32_t move_selected_keys(TransformAnimationClip& clip, const IdSet& selection, std::int32_t delta);

// The frames holding a key, ascending without repeats, over every track or
// only the object's tracks.
std::vector<std::int32_t> clip_key_frames(const TransformAnimationClip& clip,
                                          const std::optional<Uuid>& object_id = std::nullopt);

// Length max(1, duration, last key frame): never shorter than its keys.
void set_clip_duration(TransformAnimationClip& clip, std::int32_t duration);

// Schema version at least 2; per clip frame rate clamped to 1..240 and
// duration at least 1; per channel negative frames raised to 0 and one key
// per frame (the last of the input), ascending. Nothing else changes.
AnimationLibrary normalize_animation_library(AnimationLibrary library);

}  // namespace rulka
