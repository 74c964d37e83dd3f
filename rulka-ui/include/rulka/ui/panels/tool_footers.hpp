#pragma once
// The footers through which the active tool is applied or left: Apply and
// Done for the tools with option panels, and the Knife, Align to Face and
// Lathe boxes. Neither footer changes the document itself; they call the
// shell's tool operations and the editing commands. Both are drawn through
// the help wrapper with topic "action-" + the tool's identifier. Apply is
// greyed only right after a handle drag committed the tool's values, until
// a value, the document or the selection changes; Apply after Apply
// repeats the edit.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// In the full actions layout, below the transform group: the origin
// actions while Move, Resize or Rotate is active; nothing for other tools.
void show_origin_actions_area(ViewState& view, const ToolOptions& tools, const PanelContext& panel);
// Whether the tool has a footer (Apply and Done, or a Knife, Align to Face
// or Lathe box).
bool has_tool_footer(CommandId tool);
// Text-button footer of the full layout (nothing for tools without one).
// The knife and lathe buttons that drop a point edit `tools`.
void show_actions_tool_footer(ToolOptions& tools, const PanelContext& panel);
// Icon-button stack of the compact layouts.
void show_sidebar_tool_footer(ToolOptions& tools, const PanelContext& panel);

// The Apply caption of an apply tool; empty for other tools.
std::string_view apply_caption_id(CommandId tool);
// The widths of a footer's three buttons in `inner` points with `spacing`
// between them: every label fits, and a button that would not fit on the
// row starts the next one. Uses the current ImGui font.
struct FooterRow {
  std::array<float, 3> widths{};
  std::array<bool, 3> wraps_before{};
};
FooterRow fit_footer_row(const std::array<std::string, 3>& labels, float inner, float spacing);

// Drops the last knife point; the list goes absent when it empties.
void remove_last_knife_point(ToolOptions& tools);

}  // namespace rulka::ui
