#pragma once
// The handles of the heads-up display: the transform gizmo, the tip handles
// of Push/Pull, Extrude and Solidify, and the knife and lathe points. Each
// step draws on the viewport painter, creates its drag-sensing widgets and
// turns pointer travel into a snapped tool value (or a gizmo step on the
// document). All positions are screen points.
//
// A drag follows one protocol: on the frame the widget activates it starts
// (direction, start value), every frame it is active the pointer's movement
// is projected on the direction and accumulated, and the frame it
// deactivates it ends. Only Push/Pull, Extrude and the gizmo touch the
// document; the others leave the value for the tool's Apply.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"

namespace rulka::ui {

struct UiState;

// What a handle's widget reported this frame.
struct HandleResponse {
  bool hovered = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
};

// step * round(value / step), halves away from zero; `value` when step <= 0.
float snap_to_step(float value, float step);
// 1 / grid subdivisions (at least one subdivision).
float grid_step(const UiState& ui);

// Distance from `point` to the segment a..b; to a when the segment is
// shorter than 1e-3 (squared length at most 1e-6).
float distance_to_segment(ImVec2 point, ImVec2 a, ImVec2 b);
// Within `radius` of the segment or of b; false when both distances are NaN.
bool point_near_segment(ImVec2 a, ImVec2 b, float radius, ImVec2 point);

// Dimmed: channels * 3 / 5 at alpha 46. Highlighted: min(c + c / 4, 224) + 31
// at full alpha. Dimmed wins.
ImU32 gizmo_handle_color(ImU32 color, bool highlighted, bool dimmed);
// A filled triangle with its point at `tip`, `length` back along `direction`
// and half-width 0.42 * length at its base.
void paint_arrowhead(ImDrawList& painter, ImVec2 tip, ImVec2 direction, float length, ImU32 color);

// One gizmo handle's drag: opens the document's gizmo drag at drag start
// (an open one is ended first, keeping its result), applies one snapped step
// per dragged frame from `pointer_delta` along `direction`
// (`points_per_unit` points make one unit or one radian), and ends the drag
// when the same handle stops. True when hovered, dragged or released.
bool drag_gizmo_handle(UiState& ui, const HandleResponse& response, const GizmoHandle& handle, ImVec2 direction,
                       float points_per_unit, const TransformFrame& frame, ImVec2 pointer_delta);

// The viewport rectangle in points.
struct HudRect {
  ImVec2 min{};
  ImVec2 max{};
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// The gizmo of Transform, Scale and Rotate. `gated`: the frame's handle gate
// holds (or the timeline plays); an open drag is then kept alive and ended
// when the button comes up. True when a handle is hovered, dragged or
// released.
bool show_transform_gizmo(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays,
                          bool gated);

// Push/Pull, Extrude and Solidify arrows (whichever tool is active). True
// when the handle captured the pointer.
bool show_tool_tip_handle(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays);

// The arc's tip, the inset corners and the bevel handles: they only change
// the tool value, which the preview shows and Apply commits.
bool show_arc_handle(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays);
bool show_inset_handles(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays);
bool show_bevel_handles(UiState& ui, ImDrawList& painter, const HudRect& viewport, const ToolOverlays& overlays);

// The index of the handle tip nearest `pointer` among those inside the
// viewport and within `radius`; the earlier one on equal distances.
std::optional<std::size_t> nearest_handle(const std::vector<std::array<float, 4>>& handles, const HudRect& viewport,
                                          ImVec2 pointer, float radius);

// A knife or lathe point dragged this frame.
struct PointDrag {
  std::uint64_t index = 0;
  ImVec2 position{};
};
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
