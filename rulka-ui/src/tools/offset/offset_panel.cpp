/*
 * Edits the axis and distance of the offset and builds its preview from them. Both rows set the
 * same pending flag, which the preview row then reports.
 */
#include <utility>

#include "tools/offset/offset.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_offset_options(ToolOptions& tools, const ToolPanelInputs& in) {
  caption_row(in.localizer, "offset-axis");
  // Chip i stands for the ToolAxis value i, so the captions must keep the enum's order. Clicking
  // the chip already chosen also returns a value and sets the preview flag.
  if (const auto axis =
          chip_row<ToolAxis>(in.localizer, "offset-axis", {"axis-x", "axis-y", "axis-z"}, tools.offset.axis)) {
    tools.offset.axis = *axis;
    set_preview(tools, PendingTool::offset);
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  if (add_slider_row(tools.offset.amount,
                     value_box_row(tr(in.localizer, "offset-distance"),
                                   grid_option(tools, -100.0f, 100.0f, SanitizeOrder::finite_snap_clamp)))) {
    set_preview(tools, PendingTool::offset);
  }
  right_label(unit_suffix(in.document.model.project_unit));
}

ToolPreviewRow offset_preview_row(const ToolOptions& tools, const Document&) {
  return {tools.pending_change(PendingTool::offset),
          std::to_underlying(tools.offset.axis),
          {tools.offset.amount, static_cast<float>(std::to_underlying(tools.offset.axis))}};
}

// The distance comes from the row, the axis from the options.
std::optional<ToolPreview> offset_preview(const ToolOptions& tools, const Document& document,
                                          const ToolPreviewRow& row) {
  return preview_offset(document, row.values[0], std::to_underlying(tools.offset.axis));
}

}  // namespace rulka::ui
