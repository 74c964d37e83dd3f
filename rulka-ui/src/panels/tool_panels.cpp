/*
 * Draws the options of a tool: a header line with its icon and title, then the tool's own rows,
 * which edit the shared ToolOptions in place. The rows come from the tool table when its entry has
 * a panel, and otherwise from the local kOptionsPanels list. tool_has_options_panel consults the
 * same two sources, so its answer agrees with what show_tool_options will find.
 */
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
  // An id without a descriptor leaves the title empty, and the header then shows the icon alone.
  if (const CommandDescriptor* descriptor = find_command(tool)) {
    title = tr_or_fallback(localizer, format_action_title_key(*descriptor), descriptor->label);
  }
  ImGui::TextUnformatted(title.c_str());
}

}  // namespace

namespace {

using OptionsPanel = void (*)(ToolOptions&, const ToolPanelInputs&);

// The options panel of each tool that has one.
// clang-format off
constexpr std::pair<CommandId, OptionsPanel> kOptionsPanels[]{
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

void show_lathe_options(ToolOptions& tools, const ToolPanelInputs& in) {
  (void)integer_row(in.localizer, "lathe-segments", tools.lathe.segments, 3, 64, 1.0f, false);
  (void)integer_row(in.localizer, "lathe-profile-subdivisions", tools.lathe.profile_subdivisions, 1, 16, 1.0f, false);
  (void)switch_row(in.localizer, "lathe-create-top-cap", tools.lathe.top_cap);
  (void)switch_row(in.localizer, "lathe-create-bottom-cap", tools.lathe.bottom_cap);
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
}

void show_tool_options(UiState& ui, CommandId tool) {
  // An open modal popup makes the whole panel inert, header included.
  const bool modal_open = ImGui::GetTopMostPopupModal() != nullptr;
  ImGui::BeginDisabled(modal_open);
  if (modal_open) ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  header(ui.localizer, tool);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  // The tool's number scopes the widget ids, so rows with equal labels in two tools do not share
  // ImGui state.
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
