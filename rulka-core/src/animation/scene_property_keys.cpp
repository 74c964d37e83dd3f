/*
 * Stores the present camera and light as a key of one clip, replacing that clip's key on the same
 * frame.
 */
#include "rulka/core/animation/scene_property_keys.hpp"

#include <algorithm>

namespace rulka {

void set_scene_property_key(SceneComponents& components, const Uuid& clip_id, std::int32_t frame,
                            KeyInterpolation interpolation) {
  // Negative frames become 0, so a key set at -5 replaces the one at 0.
  frame = std::max(frame, 0);
  std::erase_if(components.property_keys,
                [&](const ScenePropertyKey& key) { return key.clip_id == clip_id && key.frame == frame; });
  components.property_keys.push_back(
      ScenePropertyKey{clip_id, frame, interpolation, components.camera, components.light});
  // The sort compares frames alone; being stable, it keeps keys of different clips on one frame in
  // their stored order.
  std::stable_sort(components.property_keys.begin(), components.property_keys.end(),
                   [](const ScenePropertyKey& a, const ScenePropertyKey& b) { return a.frame < b.frame; });
}

}  // namespace rulka
