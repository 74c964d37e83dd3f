/*
 * Draws the extrude amount and the per-face switch, and supplies the live preview and status text.
 * Both rows flag the tool as pending on a change, and the preview combines the row's amount with
 * the per-face option.
 */
#include "rulka/ui/widgets/messages.hpp"
#include "tools/extrude/extrude.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_extrude_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.extrude.amount,
                     value_box_row(tr(in.localizer, "extrude-amount"),
                                   grid_option(tools, -4.0f, 4.0f, SanitizeOrder::finite_snap_clamp)))) {
    set_preview(tools, PendingTool::extrude);
  }
  // The mode is tested first, so outside face mode the switch isn't drawn at all; its stored value
  // is kept and still goes into the preview.
  if (in.document.selection.mode == SelectionMode::face &&
      switch_row(in.localizer, "extrude-per-face", tools.extrude.per_face)) {
    set_preview(tools, PendingTool::extrude);
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

ToolPreviewRow extrude_preview_row(const ToolOptions& tools, const Document&) {
  // The flag alone activates the row, so a pending amount of 0 still counts as active.
  return {tools.pending_change(PendingTool::extrude),
          tools.extrude.per_face,
          {tools.extrude.amount, tools.extrude.per_face ? 1.0f : 0.0f}};
}

std::optional<ToolPreview> extrude_preview(const ToolOptions& tools, const Document& document,
                                           const ToolPreviewRow& row) {
  return preview_extrude(document, row.values[0], tools.extrude.per_face);
}

std::string extrude_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-extrude",
                        {{"amount", format_trimmed_number(tools.extrude.amount)}});
}

}  // namespace rulka::ui
