/*
 * Draws the slide amount, from -1 to 1, and feeds it to the live preview and the status text. A
 * change flags the tool as pending, and the preview takes its amount from the preview row.
 */
#include <cmath>

#include "rulka/ui/widgets/messages.hpp"
#include "tools/edge_slide/edge_slide.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_edge_slide_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.edge_slide.amount, value_box_row(tr(in.localizer, "edge-slide-amount"),
                                                            fraction_option(-1.0f, 1.0f, SanitizeOrder::snap_clamp)))) {
    set_preview(tools, PendingTool::edge_slide);
  }
}

// No slide, no preview.
ToolPreviewRow edge_slide_preview_row(const ToolOptions& tools, const Document&) {
  // The absolute value lets slides in both directions through: -0.5 shows a preview, while 0.00005
  // counts as no slide even with the flag set.
  return {tools.pending_change(PendingTool::edge_slide) && std::abs(tools.edge_slide.amount) > 0.0001f,
          0,
          {tools.edge_slide.amount}};
}

std::optional<ToolPreview> edge_slide_preview(const ToolOptions&, const Document& document, const ToolPreviewRow& row) {
  return preview_edge_slide(document, row.values[0]);
}

std::string edge_slide_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-edge-slide",
                        {{"amount", format_value_label(tools.edge_slide.amount)}});
}

}  // namespace rulka::ui
