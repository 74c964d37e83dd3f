#pragma once
// The transform gizmo's last placement with everything it was worked out
// from, so that frames in which none of that changed reuse it.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka::ui {

// The selection as it was read: each set's ids in the set's iteration order.
struct SelectionOrder {
  SelectionMode mode = SelectionMode::object;
  std::optional<Uuid> active_object_id;
  std::optional<Uuid> active_vertex_id;
  std::optional<Uuid> active_edge_id;
  std::optional<Uuid> active_face_id;
  std::vector<Uuid> object_ids;
  std::vector<Uuid> vertex_ids;
  std::vector<Uuid> edge_ids;
  std::vector<Uuid> face_ids;
};

struct TransformGizmoMemo {
  bool filled = false;
  std::uint64_t revision = 0;
  std::uint8_t center = 0;
  std::uint8_t axis = 0;
  ViewAxes view{};
  // Neither the selection nor the animation cursor raises the revision.
  SelectionOrder selection;
  std::optional<AnimationCursor> animation_cursor;
  IdMap<Transform> transform_overrides;
  std::optional<TransformFrame> frame;
  std::uint64_t computations = 0;  // rises with every fresh placement
};

}  // namespace rulka::ui
