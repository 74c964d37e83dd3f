#pragma once
// Flatten: lays the selection into a plane, by its own angle or along an
// axis. Its panel and its Apply; no handles and no preview.
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

void show_flatten_options(ToolOptions& tools, const ToolPanelInputs& in);

}  // namespace rulka::ui
