#pragma once
// Loop Cut: a new edge loop across the selected edges or along the selected
// face strip, at a position along the ring. Its panel, its live preview and
// why the selection gives it nothing, its status text and its Apply; no
// handles.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_loop_cut_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow loop_cut_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> loop_cut_preview(const ToolOptions& tools, const Document& document,
                                            const ToolPreviewRow& row);
const char* loop_cut_preview_refusal(const Document& document);
// Where it would cut, or why the selection gives it nothing (the preview's
// refusal under the current document and selection).
std::string loop_cut_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
