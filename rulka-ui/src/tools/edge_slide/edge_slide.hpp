#pragma once
// Edge Slide: slides the selected edges along their neighbours, -1 to 1.
// Its panel, its live preview, its status text and its Apply; no handles.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_edge_slide_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow edge_slide_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> edge_slide_preview(const ToolOptions& tools, const Document& document,
                                              const ToolPreviewRow& row);
std::string edge_slide_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
