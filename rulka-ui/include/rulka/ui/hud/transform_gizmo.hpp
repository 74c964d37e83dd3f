#pragma once
// The transform gizmo of Move, Scale and Rotate over the viewport: its
// arrows, rings and boxes on the viewport painter, their drag-sensing
// widgets, and each drag as gizmo requests (begin, steps, end: one undo
// step), snapped to the grid and the rotation snap. The modal tools' handles
// are their own (tools/<tool>/). All positions are screen points; drags
// follow the protocol of widgets/handle_widgets.hpp.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/handle_widgets.hpp"

namespace rulka::ui {

// Dimmed: channels * 3 / 5 at alpha 46. Highlighted: min(c + c / 4, 224) + 31
// at full alpha. Dimmed wins.
ImU32 gizmo_handle_color(ImU32 color, bool highlighted, bool dimmed);
// One gizmo handle's drag: opens the document's gizmo drag at drag start
// (an open one is ended first, keeping its result), applies one snapped step
// per dragged frame from `pointer_delta` along `direction`
// (`points_per_unit` points make one unit or one radian), and ends the drag
// when the same handle stops. True when hovered, dragged or released.
// The grid, rotation snap and open drag come from `tools`, the axis space
// and centre from `view`.
bool drag_gizmo_handle(const ToolOptions& tools, const ViewState& view, RequestQueue& requests,
                       const HandleResponse& response, const GizmoHandle& handle, ImVec2 direction,
                       float points_per_unit, const TransformFrame& frame, ImVec2 pointer_delta);

// The gizmo of Transform, Scale and Rotate. `gated`: the frame's handle gate
// holds (the pointer is over the timeline or the node HUD): the gizmo is
// drawn and takes no input. `hidden`: the timeline plays, and it is not
// drawn. Either way an open drag is kept alive and ended when the button
// comes up. True when a handle is hovered, dragged or released.
bool show_transform_gizmo(const ToolOptions& tools, const ViewState& view, const PanelContext& panel,
                          ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays, bool gated,
                          bool hidden);

}  // namespace rulka::ui
