#pragma once
// Flatten: lays the selection into a plane, by its own angle or along an
// axis. Its panel, its live preview and its Apply; no handles.
#include <optional>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_flatten_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow flatten_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> flatten_preview(const ToolOptions& tools, const Document& document,
                                           const ToolPreviewRow& row);

}  // namespace rulka::ui
