#pragma once
// The body of the tool options area: the active tool's icon and title, then
// its panel (its row's `panel`, in the tool's folder). A panel writes only
// its tool's options and preview flag, and only on the user's change that
// frame; no panel touches the document.
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

// Whether `tool` (a command id) has an options panel.
bool tool_has_options_panel(CommandId tool);
void show_tool_options(ToolOptions& tools, const ToolPanelInputs& in, CommandId tool);

}  // namespace rulka::ui
