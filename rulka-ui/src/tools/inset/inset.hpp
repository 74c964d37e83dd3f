#pragma once
// Inset: a smaller face inside each selected face, or inside the selected
// region as one. Its panel, the outlines and corner handles on the selection,
// its live preview, its status text and its Apply. Every use clamps the
// amount into the selection's limit.
#include <optional>
#include <string>

#include "rulka/ui/tools/tool_row.hpp"

namespace rulka::ui {

// The amount the apply, the preview, the status and the handles use, and
// whether the faces are inset as one region.
struct InsetAmount {
  float amount = 0.0f;
  bool as_region = false;
};
InsetAmount clamp_inset_amount(const InsetOptions& options, const Document& document);
// The Inset amount's limit: the measured limit raised to 1e-4, or 4
// without one.
float inset_limit(std::optional<float> measured);
// The Inset slider's step for limit L: a 1-2-5 step near L / 200, at most L.
float inset_slider_step(float limit);

void show_inset_options(ToolOptions& tools, const ToolPanelInputs& in);
// The inset outlines of every selected object's selected faces; the spokes,
// each from a boundary corner to its inset corner, of the primary object's
// first outline are the handles.
ToolHandles place_inset_handles(const ToolOptions& tools, const Document& document, const HandleView& view);
HandleResult show_inset_handles(ToolOptions& tools, const HandleInputs& in);
void restore_inset_drag(ToolOptions& tools, const HandleDragSlot& slot);
ToolPreviewRow inset_preview_row(const ToolOptions& tools, const Document& document);
std::optional<ToolPreview> inset_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow& row);
std::string inset_status(const ToolOptions& tools, const Document& document, const Localizer& localizer);

}  // namespace rulka::ui
