/*
 * Draws the right sidebar page that the transition frame names and returns the object picked in
 * the scene section, or nothing on the other pages. Keys 0 to 2 are the three action layouts,
 * where layout 0 also carries the apply and done buttons of the active tool; 4, 5 and 6 show the
 * scene, UV and paint pages. An empty key matches no page.
 */
#include "rulka/ui/right_sidebar.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/command_dispatch.hpp"
#include "rulka/ui/sidebar/actions_panel.hpp"
#include "rulka/ui/sidebar/paint_panel.hpp"
#include "rulka/ui/sidebar/help_section.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "rulka/ui/ui_state.hpp"
#include "rulka/ui/uv/uv_panel.hpp"

namespace rulka::ui {

namespace {

// The apply button's message of a tool with options; null for the others.
const char* apply_message_id(CommandId tool) {
  // The case labels are raw CommandId numbers, so they must change together with the enum.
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

// Apply takes half the width less 4 points and Done the rest. A tool without an apply message gets
// neither button.
void show_tool_footer(UiState& ui) {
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
  }
}

void show_action_page(UiState& ui, std::uint8_t layout) {
  if (layout == 0) {
    show_actions_full(ui, [&] { show_tool_footer(ui); });
    return;
  }
  const ActionGroups groups =
      split_action_groups(filter_action_commands(list_available_commands(ui.editor, ui.editor.selection)));
  // The click is only noted during drawing and run afterwards, since the groups come from the
  // editor state that a command may change.
  std::uint8_t clicked = kNoActionClicked;
  show_actions_compact(groups, layout == 1, static_cast<std::uint8_t>(ui.editor.active_tool), ui.localizer, clicked);
  if (clicked != kNoActionClicked) execute_command(ui, clicked);
}

}  // namespace

std::optional<Uuid> show_right_sidebar(const TransitionFrame<SidebarKey>& frame, UiState& ui, bool& sidebar_flag) {
  std::optional<Uuid> selected;
  // Child windows count as well, so hovering the UV page's scroll area also sets the flag.
  sidebar_flag = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  // Multiplies the current opacity by the transition's progress, so the page fades with the
  // transition; a progress outside 0 to 1 is clamped.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(frame.progress, 0.0f, 1.0f));
  if (frame.key && *frame.key <= 2) show_action_page(ui, *frame.key);
  if (frame.key == 4) selected = show_scene_section(ui);
  if (frame.key == 5) {
    ImGui::BeginChild("uv_sidebar_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar);
    section_with_help("paintUVTools", [&] { show_uv_panel(ui); });
    ImGui::EndChild();
    // Select Island may have changed the selection mode.
    ui.selection_mode_mirror = static_cast<std::uint8_t>(ui.editor.selection.mode);
  }
  if (frame.key == 6) {
    std::optional<Material> material = active_material_copy(ui.editor);
    show_paint_panel(material, ui);
  }
  ImGui::PopStyleVar();
  return selected;
}

}  // namespace rulka::ui
