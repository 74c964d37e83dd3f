#pragma once
// Arc: bends the selected quad into an arch of segments, in its primary or
// rotated direction. Its panel, the face outline and the height handle, its
// live preview, its status text and its Apply.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_arc_options(ToolOptions& tools, const ToolPanelInputs& in);
// The selected quad's corners, and a handle from its centroid up its
// outward normal by the height (at least a grid step).
ToolHandles place_arc_handle(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_arc_handle(ToolOptions& tools, const HandleInputs& in);
void restore_arc_drag(ToolOptions& tools, const HandleDragSlot& slot);
ToolPreviewRow arc_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> arc_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow& row);
std::string arc_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
