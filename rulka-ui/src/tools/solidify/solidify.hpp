#pragma once
// Solidify: gives the selected faces, or whole objects, a thickness outward
// or inward. Its panel, the arrow on a selected face, its live preview, its
// status text and its Apply.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

void show_solidify_options(ToolOptions& tools, const ToolPanelInputs& in);
// On the selected face (the primary object's first face in object mode or
// with no face selected), along its normal for the signed thickness: at
// least 56 pixels, 1.25 grid steps and the thickness long.
ToolHandles place_solidify_handle(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_solidify_handle(ToolOptions& tools, const HandleInputs& in);
void restore_solidify_drag(ToolOptions& tools, const HandleDragSlot& slot);
ToolPreviewRow solidify_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> solidify_preview(const ToolOptions& tools, const Document& document,
                                            const ToolPreviewRow& row);
std::string solidify_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);
// The thickness with the side: negative inward.
float signed_solidify_thickness(const SolidifyOptions& options);

}  // namespace rulka::ui
