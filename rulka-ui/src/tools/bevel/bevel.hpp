#pragma once
// Bevel: the options panel (amount on the grid, 1 to 8 segments), the
// handles on the selection's outer edges (amount arrows and a segments
// arrow), the live preview, the status text and Apply. The core holds the
// bevel itself (rulka/core/command/bevel_command.hpp).
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_bevel_options(ToolOptions& tools, const ToolPanelInputs& in);

// Object mode: the six faces of each selected object's box; edge mode: the
// selected edges' midpoints; face mode: the midpoints of the selected
// region's outer edges. In component modes with more than two candidates
// only the nearest of each kind stays: one that points right drags the
// segments, one that does not drags the amount.
ToolHandles place_bevel_handles(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_bevel_handles(ToolOptions& tools, const HandleInputs& in);
void restore_bevel_drag(ToolOptions& tools, const HandleDragSlot& slot);

ToolPreviewRow bevel_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> bevel_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow& row);
std::string bevel_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);
// The selection can be bevelled.
bool bevel_ready(const Document& document);

}  // namespace rulka::ui
