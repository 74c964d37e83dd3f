/*
 * Compares handles by kind, then by the fields that kind uses: sign and axis, nothing more, or the
 * axis alone.
 */
#include "rulka/ui/state/gizmo_drag_record.hpp"

namespace rulka::ui {

bool same_gizmo_handle(const GizmoHandle& a, const GizmoHandle& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case GizmoHandleKind::resize_axis: return a.sign == b.sign && a.axis == b.axis;
    case GizmoHandleKind::resize_uniform: return true;
    case GizmoHandleKind::move:
    case GizmoHandleKind::rotate: break;
  }
  return a.axis == b.axis;
}

}  // namespace rulka::ui
