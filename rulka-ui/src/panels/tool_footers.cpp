/*
 * Draws the closing controls of the active tool, as a row in the actions box or as a stack in the
 * sidebar. The tool table decides the form: a shared Apply and Done pair, the tool's own drawing
 * functions, or nothing. Clicks only push requests to apply or leave the tool. The rest answers
 * layout questions from the same table, and shows the origin actions for the move, resize and
 * rotate tools.
 */
#include "rulka/ui/panels/tool_footers.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "rulka/core/document/command_id.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/panels/transform_details.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/footer_widgets.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// A tool without a row counts as having no footer. Callers that return on none may therefore use
// the row without a null check.
FooterGroup footer_group(const ToolRow* row) { return row != nullptr ? row->footer : FooterGroup::none; }

// Whether Apply has something to do. It always has, except right after a
// released handle drag committed the values: until a value, the document or
// the selection changes, a click would repeat the drag unseen. An explicit
// Apply leaves no such mark, so Apply twice applies twice. Flatten and Array
// keep no flag and always apply.
bool has_change_to_apply(const ToolOptions& tools, const Document& document, const ToolRow& row) {
  // A set pending flag is enough by itself; the commit mark matters only when the flag is clear.
  if (!row.pending || tools.pending_changes[static_cast<std::size_t>(*row.pending)]) return true;
  // With a mark at revision 7, a document still at 7 and an equal selection stamp, Apply is
  // disabled; a change in either one enables it again.
  return !tools.tool_commit_mark || tools.tool_commit_mark->revision != document.revision ||
         tools.tool_commit_mark->selection_stamp != selection_change_stamp(document.selection);
}

std::string help_topic(CommandId tool) { return "action-" + std::string(get_command_identifier(tool)); }

void apply_row(const ToolOptions& tools, const PanelContext& panel, const ToolRow& row) {
  const float available = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginDisabled(!has_change_to_apply(tools, panel.document, row));
  const bool apply =
      accent_button(tr(panel.localizer, row.apply_caption), ImVec2(std::max(available - 74.0f - 8.0f, 80.0f), 30.0f));
  // Closed before Done is drawn, so the tool can be left even when there is nothing to apply.
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool done = ImGui::Button(tr(panel.localizer, "tool-done").c_str(), ImVec2(74.0f, 30.0f));
  ImGui::PopStyleVar();
  if (apply) {
    panel.requests.push(request::ApplyTool{});
  } else if (done) {
    panel.requests.push(request::LeaveTool{});
  }
}

void apply_stack(const ToolOptions& tools, const PanelContext& panel, const ToolRow& row) {
  // The stack also asks the tool's own readiness check; a tool without one counts as ready.
  const bool usable = has_change_to_apply(tools, panel.document, row) &&
                      (row.apply_ready == nullptr || row.apply_ready(panel.document));
  ImGui::BeginDisabled(!usable);
  const bool apply = stack_button(kStackCheck, kAccentColor, true, usable, tr(panel.localizer, row.apply_caption));
  ImGui::EndDisabled();
  if (apply) {
    panel.requests.push(request::ApplyTool{});
  } else if (stack_button(kStackCheckCircle, kMutedColor, false, true, tr(panel.localizer, "tool-done"))) {
    panel.requests.push(request::LeaveTool{});
  }
}

void sidebar_stack(ToolOptions& tools, const PanelContext& panel, const ToolRow& row) {
  // The spaces are exact: the strip is just tall enough for its stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8.0f));
  switch (row.footer) {
    case FooterGroup::apply: apply_stack(tools, panel, row); break;
    case FooterGroup::own:
      // A tool with its own footer may supply only one of the two forms, so each function is
      // tested before its call.
      if (row.own_footer.stack != nullptr) row.own_footer.stack(tools, panel);
      break;
    case FooterGroup::none: break;
  }
  ImGui::PopStyleVar();
}

}  // namespace

// Empty for a tool that has no row in the table.
std::string_view apply_caption_id(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  return row != nullptr ? row->apply_caption : std::string_view{};
}

void show_actions_tool_footer(ToolOptions& tools, const PanelContext& panel) {
  const CommandId tool = panel.document.active_tool;
  const ToolRow* row = find_tool_row(tool);
  if (footer_group(row) == FooterGroup::none) return;
  section_with_help(help_topic(tool), [&] {
    ImGui::PushID("actions-tool-footer");
    switch (row->footer) {
      case FooterGroup::apply: apply_row(tools, panel, *row); break;
      case FooterGroup::own:
        if (row->own_footer.box != nullptr) row->own_footer.box(tools, panel);
        break;
      case FooterGroup::none: break;
    }
    ImGui::PopID();
  });
}

void show_sidebar_tool_footer(ToolOptions& tools, const PanelContext& panel) {
  const CommandId tool = panel.document.active_tool;
  const ToolRow* row = find_tool_row(tool);
  if (footer_group(row) == FooterGroup::none) return;
  section_with_help(help_topic(tool), [&] {
    // Differs from the id scope of the actions box, so equal captions in the two footers do not
    // clash.
    ImGui::PushID("sidebar-tool-footer");
    sidebar_stack(tools, panel, *row);
    ImGui::PopID();
  });
}

// The height to reserve for the sidebar stack, so it has to change along with what sidebar_stack
// draws. Tools with their own footer state theirs in the table, and 0 means no strip.
float compact_tool_footer_height(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  switch (footer_group(row)) {
    case FooterGroup::apply: return 118.0f;
    case FooterGroup::own: return row->own_footer.stack_height;
    case FooterGroup::none: break;
  }
  return 0.0f;
}

void show_origin_actions_area(ViewState& view, const ToolOptions& tools, const PanelContext& panel) {
  switch (panel.document.active_tool) {
    case CommandId::move:
    case CommandId::resize:
    // The three transform tools share one set of origin actions and one help topic.
    case CommandId::rotate: section_with_help("action-move", [&] { show_origin_actions(view, tools, panel); }); return;
    default: return;
  }
}

bool has_tool_footer(CommandId tool) { return footer_group(find_tool_row(tool)) != FooterGroup::none; }

}  // namespace rulka::ui
