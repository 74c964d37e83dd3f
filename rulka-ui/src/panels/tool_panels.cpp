#include "rulka/ui/panels/tool_panels.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

namespace {

void header(const Localizer& localizer, CommandId tool) {
  const IconText icon = icon_text_regular(command_icon_glyph(tool));
  ImFont* font = icon.font != nullptr ? icon.font : ImGui::GetFont();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  ImGui::GetWindowDrawList()->AddText(font, 13.0f, ImVec2(at.x, at.y + (line - 13.0f) * 0.5f), kAccentColor,
                                      icon.text.c_str());
  ImGui::Dummy(ImVec2(14.0f, line));
  ImGui::SameLine();
  std::string title;
  if (const CommandDescriptor* descriptor = find_command(tool)) {
    title = tr_or_fallback(localizer, format_action_title_key(*descriptor), descriptor->label);
  }
  ImGui::TextUnformatted(title.c_str());
}

}  // namespace

float inset_limit(std::optional<float> measured) { return measured ? std::max(*measured, 0.0001f) : 4.0f; }

float inset_slider_step(float limit) {
  const float f = std::max(limit / 200.0f, 0.000001f);
  const float g = std::pow(10.0f, std::floor(std::log10(f)));
  const float r = f / g;
  const float factor = r < 1.5f ? 1.0f : r < 3.5f ? 2.0f : r < 7.5f ? 5.0f : 10.0f;
  return std::min(g * factor, limit);
}

namespace {

using OptionsPanel = void (*)(ToolOptions&, const ToolPanelInputs&);

// The options panel of each tool that has one.
// clang-format off
constexpr std::pair<CommandId, OptionsPanel> kOptionsPanels[]{
    {CommandId::inset,      show_inset_options},
    {CommandId::arc,        show_arc_options},
    {CommandId::lathe,      show_lathe_options},
};
// clang-format on

std::optional<OptionsPanel> options_panel_of(CommandId tool) {
  for (const auto& [id, panel] : kOptionsPanels) {
    if (id == tool) return panel;
  }
  return std::nullopt;
}

}  // namespace

bool tool_has_options_panel(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  return (row != nullptr && row->panel != nullptr) || options_panel_of(tool).has_value();
}

void show_inset_options(ToolOptions& tools, const ToolPanelInputs& in) {
  // The stored amount is not clamped here: drawing writes nothing, and the
  // preview, the status and Apply clamp into the limit themselves. The field
  // shows the clamped amount, the one they use.
  const float limit = inset_limit(max_inset_amount(tools.inset.limit_memo, in.document, !tools.inset.per_face));
  const float step = inset_slider_step(limit);
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  float shown = std::clamp(tools.inset.amount, 0.0f, limit);
  if (add_slider_row(shown, value_box_row(tr(in.localizer, "inset-amount"),
                                          FloatOption{0.0f, limit, step, SanitizeOrder::snap_clamp, -1}))) {
    tools.inset.amount = shown;
    set_preview(tools, PendingTool::inset);
  }
  if (switch_row(in.localizer, "inset-per-face", tools.inset.per_face, "inset-per-face-help")) {
    const float new_limit = inset_limit(max_inset_amount(tools.inset.limit_memo, in.document, !tools.inset.per_face));
    tools.inset.amount = std::clamp(tools.inset.amount, 0.0f, new_limit);
    set_preview(tools, PendingTool::inset);
  }
}

void show_arc_options(ToolOptions& tools, const ToolPanelInputs& in) {
  caption_row(in.localizer, "arc-direction");
  ImGui::PushID("arc-direction");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  const float width = chip_width(2);
  constexpr const char* kGlyphs[2] = {"\uE0A0", "\uE098"};
  constexpr const char* kCaptions[2] = {"arc-primary", "arc-rotated"};
  for (std::uint8_t i = 0; i < 2; ++i) {
    if (i > 0) ImGui::SameLine();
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
  if (add_slider_row(tools.arc.amount,
                     value_box_row(tr(in.localizer, "arc-height"),
                                   grid_option(tools, 0.0f, 4.0f, SanitizeOrder::finite_snap_clamp)))) {
    set_preview(tools, PendingTool::arc);
  }
  if (integer_row(in.localizer, "arc-segments", tools.arc.segments, 2, 24, 0.25f, true))
    set_preview(tools, PendingTool::arc);
}

void show_lathe_options(ToolOptions& tools, const ToolPanelInputs& in) {
  (void)integer_row(in.localizer, "lathe-segments", tools.lathe.segments, 3, 64, 1.0f, false);
  (void)integer_row(in.localizer, "lathe-profile-subdivisions", tools.lathe.profile_subdivisions, 1, 16, 1.0f, false);
  (void)switch_row(in.localizer, "lathe-create-top-cap", tools.lathe.top_cap);
  (void)switch_row(in.localizer, "lathe-create-bottom-cap", tools.lathe.bottom_cap);
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
}

void show_tool_options(UiState& ui, CommandId tool) {
  const bool modal_open = ImGui::GetTopMostPopupModal() != nullptr;
  ImGui::BeginDisabled(modal_open);
  if (modal_open) ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  header(ui.localizer, tool);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  ImGui::PushID(static_cast<int>(tool));
  const ToolPanelInputs inputs{ui.document(), ui.localizer};
  if (const ToolRow* row = find_tool_row(tool); row != nullptr && row->panel != nullptr) {
    row->panel(ui.tools, inputs);
  } else if (const auto panel = options_panel_of(tool)) {
    (*panel)(ui.tools, inputs);
  }
  ImGui::PopID();
  if (modal_open) ImGui::PopStyleVar();
  ImGui::EndDisabled();
}

}  // namespace rulka::ui
