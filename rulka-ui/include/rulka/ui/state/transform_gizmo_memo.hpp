#pragma once
// The transform gizmo's last placement with everything it was worked out
// from, so that frames in which none of that changed reuse it.
#include <cstdint>
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka::ui {

struct TransformGizmoMemo {
  bool filled = false;
  std::uint64_t revision = 0;
  TransformCenter center = TransformCenter::origin;
  TransformAxisSpace axis = TransformAxisSpace::world;
  ViewAxes view{};
  // Neither the selection nor the animation cursor raises the revision.
  std::uint64_t selection_stamp = 0;  // selection_change_stamp of the selection read
  std::optional<AnimationCursor> animation_cursor;
  IdMap<Transform> transform_overrides;
  std::optional<TransformFrame> frame;
  std::uint64_t computations = 0;  // rises with every fresh placement
};

}  // namespace rulka::ui
