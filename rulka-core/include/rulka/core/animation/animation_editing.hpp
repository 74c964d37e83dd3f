#pragma once
// Changing animation clips: setting transform keys and bringing a library
// into its normal form.
#include <cstdint>
#include <span>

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

// set_transform_key for each listed channel with the transform's position,
// rotation or scale; the ids of the keys written.
IdSet key_transform_channels(TransformAnimationClip& clip, const Uuid& object_id,
                             std::span<const TransformChannel> channels, std::int32_t frame,
                             const Transform& transform, KeyInterpolation interpolation);

// Keys position, rotation and scale.
IdSet key_object_transform(TransformAnimationClip& clip, const Uuid& object_id, std::int32_t frame,
                           const Transform& transform, KeyInterpolation interpolation);

// Schema version at least 2; per clip frame rate clamped to 1..240 and
// duration at least 1; per channel negative frames raised to 0 and one key
// per frame (the last of the input), ascending. Nothing else changes.
AnimationLibrary normalize_animation_library(AnimationLibrary library);

}  // namespace rulka
