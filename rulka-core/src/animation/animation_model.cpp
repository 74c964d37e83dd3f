/*
 * Makes clips with a fresh id and finds an object's track by a linear scan in which the first
 * match wins.
 */
#include "rulka/core/animation/animation_model.hpp"

#include "rulka/base/id_source.hpp"

namespace rulka {

TransformAnimationClip new_animation_clip(std::string name) {
  TransformAnimationClip clip;
  clip.id = new_uuid();
  clip.name = std::move(name);
  return clip;
}

const ObjectTransformTrack* find_object_track(const TransformAnimationClip& clip, const Uuid& object_id) {
  for (const ObjectTransformTrack& track : clip.tracks) {
    if (track.target_object_id == object_id) return &track;
  }
  return nullptr;
}

// Casting const away is allowed because the caller's clip is not const; both overloads share one
// scan.
ObjectTransformTrack* find_object_track(TransformAnimationClip& clip, const Uuid& object_id) {
  return const_cast<ObjectTransformTrack*>(
      find_object_track(static_cast<const TransformAnimationClip&>(clip), object_id));
}

}  // namespace rulka
