#pragma once
#include <string>

#include "rulka/core/document/animation.hpp"

namespace rulka {

// A fresh clip: 30 frames per second, 90 frames, looping, no tracks.
TransformAnimationClip new_animation_clip(std::string name);

// The first track of `clip` that moves `object_id`, or null.
const ObjectTransformTrack* find_object_track(const TransformAnimationClip& clip, const Uuid& object_id);
ObjectTransformTrack* find_object_track(TransformAnimationClip& clip, const Uuid& object_id);

}  // namespace rulka
