#include "rulka/ui/shell/right_sidebar.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/library/library_page.hpp"
#include "rulka/ui/panels/tool_footers.hpp"
#include "rulka/ui/sidebar/actions_panel.hpp"
#include "rulka/ui/sidebar/paint_panel.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/uv/uv_panel.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"

namespace rulka::ui {

namespace {

void show_action_page(UiState& ui, std::uint8_t layout) {
  if (layout == 0) {
    show_actions_full(ui, [&] { show_actions_footer_area(ui); });
    return;
  }
  const ActionGroups groups =
      split_action_groups(filter_action_commands(list_available_commands(ui.document(), ui.document().selection)));
  std::optional<CommandId> clicked;
  show_actions_compact(groups, layout == 1, ui.document().active_tool, ui.localizer, clicked);
  show_sidebar_tool_footer(ui);
  if (clicked) ui.requests.push(request::RunCommand{*clicked});
}

}  // namespace

std::optional<Uuid> show_right_sidebar(const TransitionFrame<SidebarKey>& frame, UiState& ui, bool& sidebar_flag) {
  std::optional<Uuid> selected;
  sidebar_flag = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(frame.progress, 0.0f, 1.0f));
  if (frame.key && *frame.key <= 2) show_action_page(ui, *frame.key);
  if (frame.key == 3) show_library_sidebar(ui);
  if (frame.key == 4) selected = show_scene_section(ui);
  if (frame.key == 5) {
    ImGui::BeginChild("uv_sidebar_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar);
    section_with_help("paintUVTools", [&] { show_uv_panel(ui); });
    ImGui::EndChild();
    // Select Island may have changed the selection mode.
    ui.selection_mode_mirror = static_cast<std::uint8_t>(ui.document().selection.mode);
  }
  if (frame.key == 6) {
    std::optional<Material> material = active_material_copy(ui.document());
    show_paint_panel(material, ui);
  }
  ImGui::PopStyleVar();
  return selected;
}

}  // namespace rulka::ui
