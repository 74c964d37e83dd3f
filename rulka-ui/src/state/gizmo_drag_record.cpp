#include "rulka/ui/state/gizmo_drag_record.hpp"

namespace rulka::ui {

bool same_gizmo_handle(const GizmoHandle& a, const GizmoHandle& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case 1: return a.sign == b.sign && a.axis == b.axis;
    case 2: return true;
    default: return a.axis == b.axis;
  }
}

}  // namespace rulka::ui
