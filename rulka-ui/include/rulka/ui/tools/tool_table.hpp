#pragma once
// The modal tools, one row each, keyed by the tool's command id. A tool is
// one unit: its folder (src/tools/<tool>/) holds its options panel, where
// its handles lie on the screen, how they are drawn and dragged, its live
// preview and status text, and its Apply; the algorithm and the command stay
// in the core. The rest of the interface reaches a tool's parts only through
// its row:
//
//   const ToolRow* row = find_tool_row(ui.document().active_tool);
//   if (row != nullptr && row->panel != nullptr) row->panel(ui.tools, ToolPanelInputs{document, localizer});
//
// A part a tool does not have is null. The parts read the document through
// const and write only the tools' area (ToolOptions) and the frame's
// requests; the Apply parts are the tools' share of the commit step
// (tool_apply.hpp).
//
// Before the GUI pass the shell hands the interface the camera it drew the
// last frame with, and `place_tool_overlays` places the transform gizmo and
// the active tool's handles for the frame.
#include <span>

#include "rulka/core/document/command_id.hpp"
#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

struct UiState;

// The row of a modal tool; null for one-shot commands and ids without a row.
const ToolRow* find_tool_row(CommandId id);
// Every row, in command id order.
std::span<const ToolRow> tool_rows();

// The transform gizmo and the active tool's handles in points, placed with
// the camera of the last drawn frame; nothing before a frame was drawn.
ToolOverlays place_tool_overlays(const UiState& ui, const HandleView& view);

// Hands the renderer what the tools show in the viewport besides their
// handles: the active tool's drawing, and none of the others'. The shell
// calls it after the frame's pointer work, so points placed this frame are
// in it.
void update_tool_viewport_drawings(const UiState& ui, render::ViewportRenderer& renderer);
// The drawing plane's point under the pointer this frame, or none, for the
// tools that draw on it: the active tool gets `point`, the others none.
void set_plane_hover_point(ToolOptions& tools, CommandId active, std::optional<Vector2> point);

}  // namespace rulka::ui
