/*
 * Edits the thickness and the inward flag, and joins them into one signed number for preview,
 * commit and arrow. The status text instead shows the unsigned thickness beside a word for the
 * direction.
 */
#include <cmath>
#include <string>

#include "rulka/ui/widgets/messages.hpp"
#include "tools/solidify/solidify.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_solidify_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.solidify.thickness,
                     value_box_row(tr(in.localizer, "solidify-thickness"),
                                   grid_option(tools, 0.0f, 4.0f, SanitizeOrder::snap_clamp)))) {
    set_preview(tools, PendingTool::solidify);
  }
  // Flipping the side changes the result without touching the thickness, so it has to set the
  // preview flag itself.
  if (switch_row(in.localizer, "solidify-inward", tools.solidify.inward)) set_preview(tools, PendingTool::solidify);
  right_label(format_trimmed_number(tools.solidify.thickness) + " " +
              std::string(unit_suffix(in.document.model.project_unit)));
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

// A thickness of 0.5 gives 0.5 outward and -0.5 inward. Code that commits, previews or places the
// arrow goes through here, so the sign convention lives in one place.
float signed_solidify_thickness(const SolidifyOptions& options) {
  return options.inward ? -options.thickness : options.thickness;
}

// No thickness, no preview.
ToolPreviewRow solidify_preview_row(const ToolOptions& tools, const Document&) {
  return {tools.pending_change(PendingTool::solidify) && std::abs(tools.solidify.thickness) > 1e-6f,
          tools.solidify.inward,
          {signed_solidify_thickness(tools.solidify)}};
}

std::optional<ToolPreview> solidify_preview(const ToolOptions&, const Document& document, const ToolPreviewRow& row) {
  return preview_solidify(document, row.values[0]);
}

std::string solidify_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-solidify",
                        {{"amount", format_trimmed_number(tools.solidify.thickness)},
                         {"direction", tr(localizer, tools.solidify.inward ? "solidify-inward" : "solidify-outward")}});
}

}  // namespace rulka::ui
