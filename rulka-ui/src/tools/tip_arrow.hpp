#pragma once
// The arrow handle of Push/Pull, Extrude and Solidify: one segment from a
// base on the selection to a tip, dragged along its own direction. Each of
// the three describes how its arrow behaves; the drag follows the protocol of
// widgets/handle_widgets.hpp, with values on the grid.
#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

struct TipArrow {
  CommandId tool = CommandId::move;
  HandleDragTool slot = HandleDragTool::push_pull;
  PendingTool pending = PendingTool::push_pull;
  const char* widget_id = "";
  const char* help_id = "";
  float& (*value)(ToolOptions& tools) = nullptr;  // the option the drag writes
  // Where the pointer takes the arrow: its tip alone, anywhere along it, or
  // along it and around its tip.
  enum class Grip : std::uint8_t { tip, segment, segment_or_tip } grip = Grip::tip;
  bool follows_value = false;       // the arrow moves with the value while dragged
  bool at_least_a_step = false;     // the value never drops below one grid step
  bool commits_on_release = false;  // a moved drag commits the tool when let go
};

// Draws and drags the arrow of `in.handles` (its first segment); a drag
// that ends off the viewport or on a vanished arrow is dropped.
HandleResult show_tip_arrow(ToolOptions& tools, const HandleInputs& in, const TipArrow& arrow);

}  // namespace rulka::ui
