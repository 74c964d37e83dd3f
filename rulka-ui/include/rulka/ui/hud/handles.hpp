#pragma once
// The handles of the heads-up display: the transform gizmo, the tip handles
// of Push/Pull, Extrude and Solidify, and the knife and lathe points. Each
// step draws on the viewport painter, creates its drag-sensing widgets and
// turns pointer travel into a snapped tool value (or a gizmo step on the
// document). All positions are screen points.
//
// Drags follow the protocol of widgets/handle_widgets.hpp. Only Push/Pull,
// Extrude and the gizmo touch the document; the others leave the value for
// the tool's Apply.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"
#include "rulka/ui/widgets/handle_widgets.hpp"

namespace rulka::ui {

struct UiState;

// Dimmed: channels * 3 / 5 at alpha 46. Highlighted: min(c + c / 4, 224) + 31
// at full alpha. Dimmed wins.
ImU32 gizmo_handle_color(ImU32 color, bool highlighted, bool dimmed);
// One gizmo handle's drag: opens the document's gizmo drag at drag start
// (an open one is ended first, keeping its result), applies one snapped step
// per dragged frame from `pointer_delta` along `direction`
// (`points_per_unit` points make one unit or one radian), and ends the drag
// when the same handle stops. True when hovered, dragged or released.
bool drag_gizmo_handle(UiState& ui, const HandleResponse& response, const GizmoHandle& handle, ImVec2 direction,
                       float points_per_unit, const TransformFrame& frame, ImVec2 pointer_delta);

// The gizmo of Transform, Scale and Rotate. `gated`: the frame's handle gate
// holds (or the timeline plays); an open drag is then kept alive and ended
// when the button comes up. True when a handle is hovered, dragged or
// released.
bool show_transform_gizmo(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays,
                          bool gated);

struct PointHandlesResult {
  bool captured = false;
  std::optional<PointDrag> drag;
};
PointHandlesResult show_cut_points(UiState& ui, ImDrawList& painter, const HudRect& viewport,
                                   const ToolOverlays& overlays);
PointHandlesResult show_lathe_points(UiState& ui, const HudRect& viewport, const ToolOverlays& overlays);

// The frame's request for a tool's points: a drag moves a point, else a free
// click adds one.
ToolPointRequest tool_point_request(const std::optional<PointDrag>& drag, const std::optional<ImVec2>& click);

}  // namespace rulka::ui
