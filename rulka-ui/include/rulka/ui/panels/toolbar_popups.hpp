#pragma once
// Bodies of the top toolbar's popups (symmetry, face visibility, transform
// centre and axis, snap grid, subdivision) and the selection and view lock
// rows. Each is drawn every frame while shown, into the current window;
// popup bodies first take the popup's opening opacity.
#include <cstdint>
#include <optional>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct ToolOptions;

// Live symmetry axes (outside the history), the origin choice, symmetrize
// and, in object mode, mirror commands. In help mode the unavailable
// commands stay enabled, as help targets.
void show_symmetry_popup(float opacity, ToolOptions& tools, const PanelContext& panel, bool help_mode);

void show_face_visibility_popup(float opacity, const Document& document, RequestQueue& requests,
                                const Localizer& localizer);
// A choice ends a gizmo drag in progress through the document, keeping what
// it did, before the record is dropped.
void show_transform_center_popup(float opacity, TransformCenter& transform_center,
                                 const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests,
                                 const Localizer& localizer);
void show_transform_axis_popup(float opacity, TransformAxisSpace& transform_axis,
                               const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests,
                               const Localizer& localizer);

void show_selection_controls(const Document& document, RequestQueue& requests, SelectionTool& selection_tool,
                             SelectionChange& selection_operation, const Localizer& localizer);
// Writes look at the selection or look at the centre into `view_request`
// on a click.
void show_view_lock_row(const Document& document, bool& view_locked, const Localizer& localizer,
                        ViewCommand& view_request);

// The rotation snap after a change: not finite -> 15, clamped to 1..180,
// rounded to one decimal.
float sanitize_rotation_snap(float degrees);
void show_grid_settings(ToolOptions& tools, const Localizer& localizer);

void show_subdivision_settings(ToolOptions& tools, const PanelContext& panel);

}  // namespace rulka::ui
