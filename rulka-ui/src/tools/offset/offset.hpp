#pragma once
// Offset: moves the selection along an axis by a distance on the grid. Its
// panel, its live preview and its Apply; no handles.
#include <optional>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_offset_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow offset_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> offset_preview(const ToolOptions& tools, const Document& document,
                                          const ToolPreviewRow& row);

}  // namespace rulka::ui
