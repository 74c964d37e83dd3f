#pragma once
// Extrude: pulls the selected edges or faces out into new ones, together or
// face by face. Its panel, the arrow on the selection, its live preview, its
// status text, its Apply and the commit of a released arrow drag.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_extrude_options(ToolOptions& tools, const ToolPanelInputs& in);
// Face mode: the selected face's corners with their outward normal; edge
// mode: the selected edges' ends with their average extrude direction. The
// arrow runs from the points' world centroid max(1.25 grid steps, 0.55)
// along the direction.
ToolHandles place_extrude_handle(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_extrude_handle(ToolOptions& tools, const HandleInputs& in);
void restore_extrude_drag(ToolOptions& tools, const HandleDragSlot& slot);
ToolPreviewRow extrude_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> extrude_preview(const ToolOptions& tools, const Document& document,
                                           const ToolPreviewRow& row);
std::string extrude_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
