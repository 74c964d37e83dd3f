/*
 * Draws the contents of the right sidebar for one frame, picking the page from the frame's key and
 * fading it by the frame's progress. The action pages have a full and a compact form; both put the
 * command list in a child window whose height leaves room for the active tool's footer, then place
 * that footer at the bottom. A click in the compact list goes out as a request on the panel
 * context instead of running the command on the spot. The caller gets back what the scene section
 * returns as selected, and a flag tells it whether the pointer is over the sidebar.
 */
#include "rulka/ui/shell/right_sidebar.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/library/library_page.hpp"
#include "rulka/ui/panels/tool_footers.hpp"
#include "rulka/ui/sidebar/actions_panel.hpp"
#include "rulka/ui/sidebar/paint_panel.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "rulka/ui/sidebar/section_headers.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/uv/uv_panel.hpp"
#include "rulka/ui/widgets/remembered_height.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// The active tool's Apply and Done (or its own box) in a strip at the
// bottom of the page, as tall as it was last drawn.
// Between the groups of the list it moved whenever the commands above it
// changed, as an Apply may make them do, and a quick second click then
// landed on a command row.
ImGuiID tool_footer_height_key() { return ImGui::GetID("actions_tool_footer_height"); }
// Gives 48 until a height has been stored. The key and the storage both belong to the current
// window, so this has to be called in the page's window, outside the footer's child.
float tool_footer_height() { return ImGui::GetStateStorage()->GetFloat(tool_footer_height_key(), 48.0f); }

void show_pinned_tool_footer(ToolOptions& tools, const PanelContext& panel) {
  const float height = tool_footer_height();
  // With the content ending at 600 and a footer of 48, it starts at 552. If the list already
  // reached down to 570, it starts at 570 and does not cover the last rows.
  ImGui::SetCursorPosY(std::max(ImGui::GetWindowContentRegionMax().y - height, ImGui::GetCursorPosY()));
  ImGui::BeginChild("actions_tool_footer", ImVec2(0.0f, height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::Separator();
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  show_actions_tool_footer(tools, panel);
  // Read before EndChild, while the cursor is still the child's. ImGui has already added the
  // spacing after the last item, so that is taken off again.
  const float needed = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
  ImGui::EndChild();
  // Stored after EndChild so that it lands in the page's storage, where tool_footer_height looks.
  // Rounding up, say 61.3 to 62, keeps a fraction of a point from clipping the last row.
  set_remembered_height(*ImGui::GetStateStorage(), tool_footer_height_key(), std::ceil(needed));
}

void show_full_action_page(const std::vector<const CommandDescriptor*>& available, ViewState& view, ToolOptions& tools,
                           const std::optional<std::string>& boolean_panel_message, const PanelContext& panel) {
  show_actions_section_header(view, panel.localizer);
  ImGui::Dummy(ImVec2(1.0f, 2.0f));
  const bool footer = has_tool_footer(panel.document.active_tool);
  // show_pinned_tool_footer reads the same stored height later in this frame, before it stores a
  // new one, so the room left here matches the footer drawn.
  const float footer_height = footer ? tool_footer_height() : 0.0f;
  // A list taller than the sidebar scrolls instead of running off its end.
  const float list_height =
      footer ? std::max(ImGui::GetContentRegionAvail().y - footer_height - ImGui::GetStyle().ItemSpacing.y, 80.0f)
             : 0.0f;
  // ImGui takes a height of 0 as the rest of the window, which is the case without a footer. With
  // one, 600 points of room, a footer of 48 and a spacing of 4 leave the list 548.
  ImGui::BeginChild("actions_full_scroll", ImVec2(0.0f, list_height), false);
  show_actions_full(available, view, boolean_panel_message, panel,
                    [&] { show_origin_actions_area(view, tools, panel); });
  ImGui::EndChild();
  if (footer) show_pinned_tool_footer(tools, panel);
}

void show_compact_action_page(const std::vector<const CommandDescriptor*>& available, ViewState& view,
                              ToolOptions& tools, const PanelContext& panel, bool names) {
  // The button shows the icon and name of the layout a click leads to, not of the present one. Its
  // name is written out only in the names layout.
  const ActionLayout next = next_action_layout(names ? ActionLayout::names : ActionLayout::icons);
  const std::string next_name = tr(panel.localizer, action_layout_name_id(next));
  const std::string_view glyph = icon_glyph(action_layout_icon(next));
  ImGui::PushID("actions-layout");
  const bool switch_layout =
      add_primary_button(glyph, names ? std::optional<std::string_view>(next_name) : std::nullopt, kMutedColor, false,
                         true, next_name)
          .clicked;
  ImGui::PopID();
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(1.0f, 4.0f));

  const ActionGroups groups = split_action_groups(filter_action_commands(available));
  const CommandId tool = panel.document.active_tool;
  const float footer = compact_tool_footer_height(tool);
  // Filled in while the list is drawn and sent after its child is closed; being an optional, it
  // carries at most one command a frame.
  std::optional<CommandId> clicked;
  // However short the window, the list keeps 80 points.
  const float list_height =
      std::max(ImGui::GetContentRegionAvail().y - footer - ImGui::GetStyle().ItemSpacing.y, 80.0f);
  ImGui::BeginChild("actions_compact_scroll", ImVec2(0.0f, list_height), false);
  show_actions_compact(groups, names, tool, panel.localizer, clicked);
  ImGui::EndChild();
  if (clicked) panel.requests.push(request::RunCommand{*clicked});

  // The footer sits at the bottom of the layer whatever the list above it
  // does, so Apply and Done stay where the pointer last found them.
  if (footer > 0.0f) {
    // When the 80 point minimum makes the list reach past this place, the cursor is the lower of
    // the two and the footer goes below the list.
    ImGui::SetCursorPosY(std::max(ImGui::GetWindowContentRegionMax().y - footer, ImGui::GetCursorPosY()));
    ImGui::BeginChild("tool_commit_footer", ImVec2(0.0f, footer), false, ImGuiWindowFlags_NoScrollbar);
    show_sidebar_tool_footer(tools, panel);
    ImGui::EndChild();
  }
  // Changed last, so the page is finished in the layout it was begun in.
  if (switch_layout) view.preferences.action_layout = next;
}

void show_paint_page(ViewState& view, const PanelContext& panel) {
  show_paint_section_header(view, panel.localizer);
  ImGui::Dummy(ImVec2(1.0f, 8.0f));
  std::optional<Material> material = active_material_copy(panel.document);
  // This flag hides the scroll bar but leaves the mouse wheel working, so a long panel can still
  // be scrolled.
  ImGui::BeginChild("paint_sidebar_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar);
  section_with_help("paintMaterialEditor", [&] { show_paint_panel(material, view, panel); });
  ImGui::EndChild();
}

// Expects one of the three action pages: whatever is not the full page is drawn compact, with
// names for actions_names and icons alone otherwise.
void show_action_page(UiState& ui, SidebarPage page) {
  const PanelContext panel = panel_context(ui);
  if (page == SidebarPage::actions_full) {
    show_full_action_page(available_commands(ui), ui.view, ui.tools, ui.session.boolean_panel_message, panel);
  } else {
    show_compact_action_page(available_commands(ui), ui.view, ui.tools, panel, page == SidebarPage::actions_names);
  }
}

}  // namespace

// An empty key equals none of the pages, so nothing is drawn and the result is empty.
std::optional<Uuid> show_right_sidebar(const TransitionFrame<SidebarKey>& frame, UiState& ui, bool& sidebar_flag) {
  std::optional<Uuid> selected;
  // Child windows are counted because the pages draw their lists in them; without the flag a
  // pointer over such a list would not count as over the sidebar.
  sidebar_flag = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  // Multiplied into the present alpha so that an outer fade still holds: 0.8 at a progress of 0.5
  // gives 0.4. The push is undone after the last page, so a page branch must not return early.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(frame.progress, 0.0f, 1.0f));
  if (frame.key == SidebarPage::actions_full || frame.key == SidebarPage::actions_names ||
      frame.key == SidebarPage::actions_icons) {
    show_action_page(ui, *frame.key);
  }
  if (frame.key == SidebarPage::library) show_library_sidebar(ui.library, ui.shell, panel_context(ui));
  if (frame.key == SidebarPage::scene)
    selected = show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
  if (frame.key == SidebarPage::uv_tools) {
    ImGui::BeginChild("uv_sidebar_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar);
    section_with_help("paintUVTools", [&] { show_uv_panel(ui.uv, panel_context(ui)); });
    ImGui::EndChild();
  }
  if (frame.key == SidebarPage::paint) show_paint_page(ui.view, panel_context(ui));
  ImGui::PopStyleVar();
  return selected;
}

}  // namespace rulka::ui
