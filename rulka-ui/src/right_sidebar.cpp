#include "rulka/ui/right_sidebar.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/command_dispatch.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "rulka/ui/ui_state.hpp"

namespace rulka::ui {

namespace {

// The apply button's message of a tool with options; null for the others.
const char* apply_message_id(CommandId tool) {
  switch (static_cast<std::uint8_t>(tool)) {
    case 1: return "offset-apply";
    case 5: return "flatten-apply";
    case 7: return "circlify-apply";
    case 8: return "push-pull-apply";
    case 9: return "extrude-apply";
    case 10: return "inset-apply";
    case 11: return "arc-apply";
    case 12: return "cut-apply";
    case 36: return "loop-cut-apply";
    case 37: return "edge-slide-apply";
    case 56: return "solidify-apply";
    case 68: return "bevel-apply";
    case 76: return "array-apply";
    default: return nullptr;
  }
}

void show_action_page(UiState& ui) {
  const float width = ImGui::GetContentRegionAvail().x;
  if (const char* apply_id = apply_message_id(ui.editor.active_tool)) {
    if (ImGui::Button(tr(ui.localizer, apply_id).c_str(), ImVec2(width * 0.5f - 4.0f, 0.0f))) {
      if (ui.editor.active_tool == CommandId::cut) {
        commit_knife(ui);
      } else {
        commit_active_tool(ui);
      }
    }
    ImGui::SameLine();
    if (ImGui::Button(tr(ui.localizer, "tool-done").c_str(), ImVec2(-1.0f, 0.0f))) reset_active_tool(ui);
    ImGui::Separator();
  }
  for (const CommandDescriptor* row : list_available_commands(ui.editor, ui.editor.selection)) {
    if (!row->listed_in_actions) continue;
    const std::string label = tr_or_fallback(ui.localizer, format_action_title_key(*row), row->label);
    ImGui::PushID(static_cast<int>(row->id));
    const bool active = row->id == ui.editor.active_tool;
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 214, 51, 120));
    if (ImGui::Button(label.c_str(), ImVec2(width, 0.0f))) execute_command(ui, static_cast<std::uint8_t>(row->id));
    if (active) ImGui::PopStyleColor();
    ImGui::PopID();
  }
}

}  // namespace

void show_right_sidebar(const TransitionFrame<SidebarKey>& frame, UiState& ui, bool& sidebar_flag) {
  sidebar_flag = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(frame.progress, 0.0f, 1.0f));
  if (frame.key && *frame.key <= 2) show_action_page(ui);
  if (frame.key == 4) (void)show_scene_section(ui);
  ImGui::PopStyleVar();
}

}  // namespace rulka::ui
