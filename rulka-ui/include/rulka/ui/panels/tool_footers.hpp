#pragma once
// The footers through which the active tool is applied or left: Apply and
// Done for the tools with option panels, and the boxes of the tools that
// have their own (drawn through the tool's row). Neither footer changes the
// document itself; they call the shell's tool operations and the editing
// commands. Both are drawn through
// the help wrapper with topic "action-" + the tool's identifier. Apply is
// greyed only right after a handle drag committed the tool's values, until
// a value, the document or the selection changes; Apply after Apply
// repeats the edit.
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// In the full actions layout, below the transform group: the origin
// actions while Move, Resize or Rotate is active; nothing for other tools.
void show_origin_actions_area(ViewState& view, const ToolOptions& tools, const PanelContext& panel);
// Whether the tool has a footer (Apply and Done, or a box of its own).
bool has_tool_footer(CommandId tool);
// Text-button footer of the full layout (nothing for tools without one).
// A tool's own buttons that drop a point edit `tools`.
void show_actions_tool_footer(ToolOptions& tools, const PanelContext& panel);
// Icon-button stack of the compact layouts.
void show_sidebar_tool_footer(ToolOptions& tools, const PanelContext& panel);
// The height of the compact layouts' strip that holds the stack; 0 for a
// tool without a footer.
float compact_tool_footer_height(CommandId tool);

// The Apply caption of an apply tool; empty for other tools.
std::string_view apply_caption_id(CommandId tool);

}  // namespace rulka::ui
