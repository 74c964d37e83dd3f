#pragma once
// The option panels of the modelling tools. Each draws one frame of its
// tool's options into the current window and writes only that tool's fields
// of the tool options and its preview flag (Array: empties the preview
// cache), and only when the user changed something this frame. No panel
// touches the document.
#include <array>
#include <cstdint>
#include <optional>

#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;
struct ToolOptions;

// Whether `tool` (a command id) has an options panel.
bool tool_has_options_panel(CommandId tool);
// The panel body: header (icon, title) and the panel of `tool`.
void show_tool_options(UiState& ui, CommandId tool);

void show_lathe_options(ToolOptions& tools, const ToolPanelInputs& in);

}  // namespace rulka::ui
