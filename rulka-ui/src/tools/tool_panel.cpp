/*
 * Draws a tool's header and then the panel registered in its table row. The controls stay visible
 * but ignore input while a modal popup is open. A tool without a panel gets just the header;
 * tool_has_options_panel lets a caller check beforehand.
 */
#include "rulka/ui/tools/tool_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

void show_tool_options_header(const Localizer& localizer, CommandId tool) {
  const IconText icon = icon_text_regular(command_icon_glyph(tool));
  ImFont* font = icon.font != nullptr ? icon.font : ImGui::GetFont();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  // The icon is centred on the text line: a line height of 17 puts the 13-point glyph 2 lower.
  // Drawing through the draw list does not move the cursor, so the Dummy after it reserves the
  // space.
  ImGui::GetWindowDrawList()->AddText(font, 13.0f, ImVec2(at.x, at.y + (line - 13.0f) * 0.5f), kAccentColor,
                                      icon.text.c_str());
  ImGui::Dummy(ImVec2(14.0f, line));
  ImGui::SameLine();
  std::string title;
  // A tool with no command descriptor gets an empty title.
  if (const CommandDescriptor* descriptor = find_command(tool)) {
    title = tr_or_fallback(localizer, format_action_title_key(*descriptor), descriptor->label);
  }
  ImGui::TextUnformatted(title.c_str());
}

}  // namespace

bool tool_has_options_panel(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  return row != nullptr && row->panel != nullptr;
}

void show_tool_options(ToolOptions& tools, const ToolPanelInputs& in, CommandId tool) {
  const bool modal_open = ImGui::GetTopMostPopupModal() != nullptr;
  ImGui::BeginDisabled(modal_open);
  if (modal_open) ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  show_tool_options_header(in.localizer, tool);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  // Scopes the widget ids by tool, so rows with equal ids in two panels do not share ImGui state.
  ImGui::PushID(static_cast<int>(tool));
  if (const ToolRow* row = find_tool_row(tool); row != nullptr && row->panel != nullptr) row->panel(tools, in);
  ImGui::PopID();
  if (modal_open) ImGui::PopStyleVar();
  ImGui::EndDisabled();
}

}  // namespace rulka::ui
