/*
 * Draws the circlify slider and its two switches and builds the live preview from them. Each of
 * the three rows flags the tool as pending when it reports a change, and that flag alone decides
 * whether the preview row is active.
 */
#include "tools/circlify/circlify.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_circlify_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.circlify.amount, value_box_row(tr(in.localizer, "circlify-influence"),
                                                          fraction_option(0.0f, 1.0f, SanitizeOrder::clamp_snap)))) {
    set_preview(tools, PendingTool::circlify);
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  if (switch_row(in.localizer, "circlify-preserve-surface", tools.circlify.preserve_surface,
                 "circlify-preserve-surface-help")) {
    set_preview(tools, PendingTool::circlify);
  }
  if (switch_row(in.localizer, "circlify-regular-spacing", tools.circlify.regular_spacing,
                 "circlify-regular-spacing-help")) {
    set_preview(tools, PendingTool::circlify);
  }
}

ToolPreviewRow circlify_preview_row(const ToolOptions& tools, const Document&) {
  const CirclifyOptions& c = tools.circlify;
  const float preserve = c.preserve_surface ? 1.0f : 0.0f;
  const float regular = c.regular_spacing ? 1.0f : 0.0f;
  // The two switches pack into one small number, one value per combination: preserve alone gives
  // 1, regular alone 2, both 1 + 2 * 1 = 3. The amount stays out of it and travels in the values.
  return {tools.pending_change(PendingTool::circlify),
          static_cast<std::uint8_t>(preserve + 2 * regular),
          {c.amount, preserve, regular}};
}

std::optional<ToolPreview> circlify_preview(const ToolOptions& tools, const Document& document,
                                            const ToolPreviewRow& row) {
  return preview_circlify(document, row.values[0], tools.circlify.preserve_surface, tools.circlify.regular_spacing);
}

}  // namespace rulka::ui
