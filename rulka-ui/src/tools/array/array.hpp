#pragma once
// Array: copies of the selection along an offset, or radially about an axis
// through the world origin or the selection. Its panel, its live preview,
// its status text and its Apply; no handles.
#include <optional>
#include <string>

#include "rulka/core/command/array_copies.hpp"
#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_array_options(ToolOptions& tools, const ToolPanelInputs& in);
ToolPreviewRow array_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> array_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow& row);
std::string array_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);
// The core's copy options for the tool's values: radial mode with its
// centre, axis and angle in radians, else the offset between copies.
ArrayOptions array_copy_options(const ArrayToolOptions& options);

}  // namespace rulka::ui
