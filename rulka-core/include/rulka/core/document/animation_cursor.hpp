#pragma once
// The clip and frame the timeline shows; transform edits made under it are
// staged as overrides or written as keys.
#include <cstdint>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

struct AnimationCursor {
  Uuid clip_id;
  IdMap<Transform> preview_pose;  // the clip's pose at `frame`
  std::int32_t frame = 0;
  KeyInterpolation key_interpolation = KeyInterpolation::linear;
  bool auto_key = false;
  friend bool operator==(const AnimationCursor&, const AnimationCursor&) = default;
};

}  // namespace rulka
