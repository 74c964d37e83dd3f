#pragma once
// The open transform-gizmo drag the interface keeps between frames: the
// document side (snapshot and history marks, `begin_gizmo_drag`) and which
// handle holds it, with the axes and pointer travel it measures.
#include <array>
#include <cstdint>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/gizmo_drag.hpp"

namespace rulka::ui {

// One handle of the transform gizmo; also its widget id.
struct GizmoHandle {
  std::uint8_t kind = 0;   // 0 move, 1 resize along an axis, 2 uniform resize, 3 rotate
  std::int8_t sign = 1;    // resize along an axis: -1 the negative end, +1 the positive end
  std::uint64_t axis = 0;  // 0 X, 1 Y, 2 Z; unused for kind 2
};

// Same handle: kinds agree; for resize also sign and axis, for move and
// rotate the axis; a uniform handle is the uniform handle.
bool same_gizmo_handle(const GizmoHandle& a, const GizmoHandle& b);

struct GizmoDragRecord {
  GizmoDrag drag;
  GizmoHandle handle;
  std::array<Vector3, 3> axes{};  // world axes when the drag started
  float travel = 0.0f;            // points along the handle's screen direction
};

}  // namespace rulka::ui
