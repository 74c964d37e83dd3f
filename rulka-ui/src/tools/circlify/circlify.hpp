#pragma once
// Circlify: rounds the selected loops towards circles, with an influence
// and two switches. Its panel, its live preview and its Apply; no handles.
#include <optional>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_circlify_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow circlify_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> circlify_preview(const ToolOptions& tools, const Document& document,
                                            const ToolPreviewRow& row);

}  // namespace rulka::ui
