/*
 * Edits the arc's direction, height and segments and feeds its live preview. A change in any of
 * the three controls calls set_preview for the arc; arc_preview_row then packs the pending flag
 * and the values into a row, and arc_preview builds the preview from the options and that row's
 * height.
 */
#include <string>
#include <utility>

#include "rulka/ui/widgets/messages.hpp"
#include "tools/arc/arc.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_arc_options(ToolOptions& tools, const ToolPanelInputs& in) {
  caption_row(in.localizer, "arc-direction");
  ImGui::PushID("arc-direction");
  // Only the horizontal spacing changes. This push and the ID push before it must both be popped
  // after the loop, as ImGui's stacks have to balance.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  const float width = chip_width(2);
  constexpr const char* kGlyphs[2] = {"\uE0A0", "\uE098"};
  constexpr const char* kCaptions[2] = {"arc-primary", "arc-rotated"};
  for (std::uint8_t i = 0; i < 2; ++i) {
    if (i > 0) ImGui::SameLine();
    // The loop index is both the chip's ID and the direction's value, so the captions must stay in
    // the order of ArcDirection.
    ImGui::PushID(i);
    const std::string text = tr(in.localizer, kCaptions[i]);
    // The icon font merges into the interface font, so the glyph and the
    // text share one label.
    ItemResponse response =
        add_option_chip(std::string(kGlyphs[i]) + " " + text, tools.arc.direction == static_cast<ArcDirection>(i),
                        width, kToolChipHeight);
    response = attach_hover_help(response, tr_with_string(in.localizer, "arc-direction-help", "direction", text));
    if (response.clicked || response.activated_by_keyboard) {
      tools.arc.direction = static_cast<ArcDirection>(i);
      set_preview(tools, PendingTool::arc);
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // The slider goes down to 0, whereas a drag of the handle stops at one grid step.
  if (add_slider_row(tools.arc.amount,
                     value_box_row(tr(in.localizer, "arc-height"),
                                   grid_option(tools, 0.0f, 4.0f, SanitizeOrder::finite_snap_clamp)))) {
    set_preview(tools, PendingTool::arc);
  }
  if (integer_row(in.localizer, "arc-segments", tools.arc.segments, 2, 24, 0.25f, true))
    set_preview(tools, PendingTool::arc);
}

ToolPreviewRow arc_preview_row(const ToolOptions& tools, const Document&) {
  const ArcOptions& arc = tools.arc;
  // The order of the numbers matters: arc_preview reads the height back as values[1].
  return {tools.pending_change(PendingTool::arc),
          std::to_underlying(arc.direction),
          {static_cast<float>(arc.segments), arc.amount, static_cast<float>(std::to_underlying(arc.direction))}};
}

std::optional<ToolPreview> arc_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow& row) {
  return preview_arc(document, tools.arc.segments, row.values[1], std::to_underlying(tools.arc.direction));
}

std::string arc_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-arc", {{"height", format_trimmed_number(tools.arc.amount)}});
}

}  // namespace rulka::ui
