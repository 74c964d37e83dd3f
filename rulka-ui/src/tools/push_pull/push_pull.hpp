#pragma once
// Push/Pull: moves the selected face along its normal. Its panel, the arrow
// on the selected face, its live preview, its status text, its Apply and the
// commit of a released arrow drag.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_push_pull_options(ToolOptions& tools, const ToolPanelInputs& in);
// The selected face's centroid to max(1.25 grid steps, 0.55) along its
// outward normal.
ToolHandles place_push_pull_handle(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_push_pull_handle(ToolOptions& tools, const HandleInputs& in);
void restore_push_pull_drag(ToolOptions& tools, const HandleDragSlot& slot);
ToolPreviewRow push_pull_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> push_pull_preview(const ToolOptions& tools, const Document& document,
                                             const ToolPreviewRow& row);
std::string push_pull_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
