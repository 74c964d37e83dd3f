/*
 * Edits the push/pull amount and feeds it to the preview and the status text. A change in the
 * slider sets the pending flag, and the preview then works from the amount stored in its row.
 */
#include "rulka/ui/widgets/messages.hpp"
#include "tools/push_pull/push_pull.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_push_pull_options(ToolOptions& tools, const ToolPanelInputs& in) {
  // Negative amounts are allowed, so the slider reaches four units to either side of the face.
  if (add_slider_row(tools.push_pull.amount,
                     value_box_row(tr(in.localizer, "push-pull-amount"),
                                   grid_option(tools, -4.0f, 4.0f, SanitizeOrder::finite_snap_clamp)))) {
    set_preview(tools, PendingTool::push_pull);
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

// The amount is the tool's single setting, so the second member stays 0.
ToolPreviewRow push_pull_preview_row(const ToolOptions& tools, const Document&) {
  return {tools.pending_change(PendingTool::push_pull), 0, {tools.push_pull.amount}};
}

std::optional<ToolPreview> push_pull_preview(const ToolOptions&, const Document& document, const ToolPreviewRow& row) {
  return preview_push_pull(document, row.values[0]);
}

std::string push_pull_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-push-pull",
                        {{"amount", format_trimmed_number(tools.push_pull.amount)}});
}

}  // namespace rulka::ui
