#pragma once
// The open transform-gizmo drag the interface keeps between frames: the
// document side (snapshot and gesture, `begin_gizmo_drag`) and which
// handle holds it, with the axes and pointer travel it measures.
#include <array>
#include <cstdint>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/gizmo_drag.hpp"

namespace rulka::ui {

// The kinds of transform gizmo handle; the number is part of the widget id.
enum class GizmoHandleKind : std::uint8_t { move = 0, resize_axis = 1, resize_uniform = 2, rotate = 3 };

// One handle of the transform gizmo; also its widget id.
struct GizmoHandle {
  GizmoHandleKind kind = GizmoHandleKind::move;
  std::int8_t sign = 1;    // resize along an axis: -1 the negative end, +1 the positive end
  std::uint64_t axis = 0;  // 0 X, 1 Y, 2 Z; unused for the uniform resize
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
