/*
 * Draws the bevel controls and turns their values into a live preview and a status line. Rows that
 * report a change flag the bevel as pending; bevel_preview_row reads that flag and packs the
 * values, and bevel_preview builds the geometry from that row.
 */
#include <cmath>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "tools/bevel/bevel.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_bevel_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.bevel.amount, value_box_row(tr(in.localizer, "bevel-amount"),
                                                       grid_option(tools, 0.0f, 1.0f, SanitizeOrder::snap_clamp)))) {
    set_preview(tools, PendingTool::bevel);
  }
  if (integer_row(in.localizer, "bevel-segments", tools.bevel.segments, 1, 8, 1.0f, true))
    set_preview(tools, PendingTool::bevel);
}

ToolPreviewRow bevel_preview_row(const ToolOptions& tools, const Document&) {
  // A pending bevel of amount 0 still shows nothing, so both tests must hold.
  return {tools.pending_change(PendingTool::bevel) && tools.bevel.amount > 0.0f,
          0,
          {tools.bevel.amount, static_cast<float>(tools.bevel.segments)}};
}

std::optional<ToolPreview> bevel_preview(const ToolOptions& tools, const Document& document,
                                         const ToolPreviewRow& row) {
  // The amount comes from the row, but segments is read from the options as an integer, not from
  // its float copy in values[1].
  return preview_bevel(document, row.values[0], tools.bevel.segments);
}

std::string bevel_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(
      localizer, "viewport-status-bevel",
      {{"amount", format_trimmed_number(tools.bevel.amount)}, {"segments", static_cast<double>(tools.bevel.segments)}});
}

bool bevel_ready(const Document& document) { return check_bevel_selection(document) == kBevelSelectionReady; }

}  // namespace rulka::ui
