/*
 * Keeps the object tracks of animation clips in step with the objects they target, by dropping
 * tracks, by keeping those of a given set, or by copying them for duplicated objects. The removals
 * edit in place, while the copies are returned and the clip stays as it was.
 */
#include "rulka/core/animation/track_upkeep.hpp"

#include "rulka/base/id_source.hpp"

namespace rulka {

void remove_object_from_clip(AnimationLibrary& library, const Uuid& clip_id, const Uuid& object_id) {
  for (TransformAnimationClip& clip : library.clips) {
    if (clip.id != clip_id) continue;
    std::erase_if(clip.tracks, [&](const ObjectTransformTrack& track) { return track.target_object_id == object_id; });
  }
  // Also drops a clip with this id that had no tracks to begin with.
  std::erase_if(library.clips,
                [&](const TransformAnimationClip& clip) { return clip.id == clip_id && clip.tracks.empty(); });
}

void remove_tracks_of_objects(TransformAnimationClip& clip, const IdSet& object_ids) {
  if (object_ids.empty()) return;
  std::erase_if(clip.tracks,
                [&](const ObjectTransformTrack& track) { return object_ids.contains(track.target_object_id); });
}

// An empty set clears the clip here, whereas in remove_tracks_of_objects it changes nothing.
void retain_tracks_of_objects(TransformAnimationClip& clip, const IdSet& object_ids) {
  std::erase_if(clip.tracks,
                [&](const ObjectTransformTrack& track) { return !object_ids.contains(track.target_object_id); });
}

std::vector<ObjectTransformTrack> duplicate_object_tracks(const TransformAnimationClip& clip,
                                                          const IdMap<Uuid>& new_object_ids) {
  std::vector<ObjectTransformTrack> copies;
  for (const ObjectTransformTrack& track : clip.tracks) {
    const auto target = new_object_ids.find(track.target_object_id);
    if (target == new_object_ids.end()) continue;
    ObjectTransformTrack copy = track;
    // The track and its keys get new ids, so that a copy shares none with its source.
    copy.id = new_uuid();
    copy.target_object_id = target->second;
    for (const TransformChannel channel : kTransformChannels) {
      for (VectorKeyframe& key : channel_keys(copy, channel)) key.id = new_uuid();
    }
    copies.push_back(std::move(copy));
  }
  return copies;
}

}  // namespace rulka
