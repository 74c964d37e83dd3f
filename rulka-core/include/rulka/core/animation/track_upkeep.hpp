#pragma once
// Keeping a clip's tracks in step with the objects commands delete, keep or
// duplicate. Unknown ids match nothing; none of these fails.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"

namespace rulka {

// Drops the object's tracks from the clips with `clip_id`, then every such
// clip left without tracks (even when the object had none in it).
void remove_object_from_clip(AnimationLibrary& library, const Uuid& clip_id, const Uuid& object_id);

// Drops the tracks of the given objects.
void remove_tracks_of_objects(TransformAnimationClip& clip, const IdSet& object_ids);

// Keeps only the tracks of the given objects (an empty set keeps none).
void retain_tracks_of_objects(TransformAnimationClip& clip, const IdSet& object_ids);

// Copies, in clip order, of the tracks whose target the map names, moved to
// the new object: fresh track and key ids, keys and behaviours unchanged.
std::vector<ObjectTransformTrack> duplicate_object_tracks(const TransformAnimationClip& clip,
                                                          const IdMap<Uuid>& new_object_ids);

}  // namespace rulka
