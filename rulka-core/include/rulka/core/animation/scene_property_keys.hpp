#pragma once
// Recording a scene item's camera and light settings as a key of a clip.
#include <cstdint>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/scene_components.hpp"

namespace rulka {

// Replaces the clip's keys on max(frame, 0) by one holding copies of the
// item's current camera and light (either may be none), then stably sorts
// the keys by frame.
void set_scene_property_key(SceneComponents& components, const Uuid& clip_id, std::int32_t frame,
                            KeyInterpolation interpolation);

}  // namespace rulka
