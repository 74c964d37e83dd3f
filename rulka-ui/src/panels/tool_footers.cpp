#include "rulka/ui/panels/tool_footers.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rulka/core/command/lathe_object.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/panels/transform_details.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr ImU32 kFooterBoxFill = IM_COL32(32, 34, 39, 255);

FooterGroup footer_group(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  return row != nullptr ? row->footer : FooterGroup::none;
}

// Whether Apply has something to do. It always has, except right after a
// released handle drag committed the values: until a value, the document or
// the selection changes, a click would repeat the drag unseen. An explicit
// Apply leaves no such mark, so Apply twice applies twice. Flatten and Array
// keep no flag and always apply.
bool has_change_to_apply(const ToolOptions& tools, const Document& document, CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  if (row == nullptr || !row->pending || tools.pending_changes[static_cast<std::size_t>(*row->pending)]) return true;
  return !tools.tool_commit_mark || tools.tool_commit_mark->revision != document.revision ||
         tools.tool_commit_mark->selection_stamp != selection_change_stamp(document.selection);
}

std::string help_topic(CommandId tool) { return "action-" + std::string(get_command_identifier(tool)); }

// A button with black text on the accent fill.
bool accent_button(const std::string& label, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_Button, kAccentColor);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 224, 102, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(230, 190, 40, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
  const bool clicked = ImGui::Button(label.c_str(), size);
  ImGui::PopStyleColor(4);
  return clicked;
}

// The rounded box of the Knife and Align to Face footers: fill, radius 7,
// 9 points inside.
template <class Body>
void footer_box(Body&& body) {
  constexpr float kMargin = 9.0f;
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  const float width = ImGui::GetContentRegionAvail().x;
  draw_list.ChannelsSplit(2);
  draw_list.ChannelsSetCurrent(1);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(min.x + kMargin, min.y + kMargin));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 2.0f * kMargin);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2.0f * kMargin);
  body(width - 2.0f * kMargin);
  ImGui::PopTextWrapPos();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  const ImVec2 max(min.x + width, ImGui::GetItemRectMax().y + kMargin);
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
  draw_list.ChannelsSetCurrent(0);
  draw_list.AddRectFilled(min, max, kFooterBoxFill, 7.0f);
  draw_list.ChannelsMerge();
}

void wrapped_muted(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

void apply_row(const ToolOptions& tools, const PanelContext& panel, CommandId tool) {
  const float available = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginDisabled(!has_change_to_apply(tools, panel.document, tool));
  const bool apply = accent_button(tr(panel.localizer, apply_caption_id(tool)),
                                   ImVec2(std::max(available - 74.0f - 8.0f, 80.0f), 30.0f));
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

}  // namespace

FooterRow fit_footer_row(const std::array<std::string, 3>& labels, float inner, float spacing) {
  // A button is as wide as its label and its frame padding at least; the
  // buttons of a row share what is left, and one that would not fit starts
  // a row of its own.
  const float padding = 2.0f * ImGui::GetStyle().FramePadding.x;
  FooterRow row;
  std::array<float, 3> needed{};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    needed[i] = std::ceil(ImGui::CalcTextSize(labels[i].c_str()).x + padding);
  }
  std::size_t first = 0;
  while (first < labels.size()) {
    std::size_t end = first + 1;
    float used = needed[first];
    while (end < labels.size() && used + spacing + needed[end] <= inner) used += spacing + needed[end++];
    const auto count = static_cast<float>(end - first);
    const float share = std::max((inner - spacing * (count - 1.0f)) / count, 0.0f);
    // Equal widths when every label fits in the equal share; otherwise the
    // spare width goes to each alike.
    const bool equal =
        std::all_of(needed.begin() + static_cast<std::ptrdiff_t>(first),
                    needed.begin() + static_cast<std::ptrdiff_t>(end), [&](float w) { return w <= share; });
    const float spare = std::max(inner - used, 0.0f) / count;
    for (std::size_t i = first; i < end; ++i) {
      row.widths[i] = equal ? share : needed[i] + spare;
      row.wraps_before[i] = i == first && first > 0;
    }
    first = end;
  }
  return row;
}

namespace {

void align_to_face_box(const PanelContext& panel) {
  footer_box([&](float inner) {
    (void)muted_label(tr(panel.localizer, "align-to-face-title"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    wrapped_muted(tr(panel.localizer, "align-to-face-pick-help"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (ImGui::Button(tr(panel.localizer, "tool-done").c_str(), ImVec2(inner, 26.0f)))
      panel.requests.push(request::LeaveTool{});
  });
}

void knife_box(ToolOptions& tools, const PanelContext& panel) {
  footer_box([&](float inner) {
    (void)muted_label(tr(panel.localizer, "cut-title"));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    wrapped_muted(tr(panel.localizer, "cut-place-help"));
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
    const std::string apply_text = tr(panel.localizer, "cut-apply");
    const std::string undo_text = tr(panel.localizer, "cut-remove-last");
    const std::string stop_text = tr(panel.localizer, "cut-stop");
    const FooterRow row = fit_footer_row({apply_text, undo_text, stop_text}, inner, 8.0f);
    const auto place = [&](std::size_t i) {
      if (i > 0 && !row.wraps_before[i]) ImGui::SameLine();
      return ImVec2(row.widths[i], 30.0f);
    };
    const bool apply = attach_hover_help(last_item_response(accent_button(apply_text, place(0))), apply_text).clicked;
    const bool undo =
        attach_hover_help(last_item_response(ImGui::Button(undo_text.c_str(), place(1))), undo_text).clicked;
    const bool stop =
        attach_hover_help(last_item_response(ImGui::Button(stop_text.c_str(), place(2))), stop_text).clicked;
    ImGui::PopStyleVar();
    if (apply) {
      panel.requests.push(request::CommitKnife{});
    } else if (undo) {
      remove_last_knife_point(tools);
    } else if (stop) {
      panel.requests.push(request::LeaveTool{});
    }
  });
}

void lathe_row(ToolOptions& tools, const PanelContext& panel) {
  if (ImGui::Button(tr(panel.localizer, "lathe-create").c_str())) panel.requests.push(request::CreateLathe{});
  ImGui::SameLine();
  if (ImGui::Button(tr(panel.localizer, "lathe-remove-last").c_str()) && !tools.lathe.points.empty()) {
    tools.lathe.points.pop_back();
  }
  ImGui::SameLine();
  if (ImGui::Button(tr(panel.localizer, "tool-done").c_str())) panel.requests.push(request::LeaveTool{});
}

// One 44-wide icon button of the sidebar stack, centred.
bool stack_button(std::string_view glyph, ImU32 tint, bool primary, bool enabled, const std::string& hover) {
  ImGui::PushID(glyph.data(), glyph.data() + glyph.size());
  const bool clicked = add_primary_button(glyph, std::nullopt, tint, primary, enabled, hover).clicked;
  ImGui::PopID();
  return clicked;
}

void sidebar_stack(ToolOptions& tools, const PanelContext& panel, CommandId tool, FooterGroup group) {
  // The spaces are exact: the strip is just tall enough for its stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8.0f));
  constexpr const char* kCheck = "\uE182";
  constexpr const char* kCheckCircle = "\uE184";
  constexpr const char* kUndo = "\uE08A";
  constexpr const char* kCross = "\uE4F6";
  const std::string done = tr(panel.localizer, "tool-done");
  switch (group) {
    case FooterGroup::apply: {
      const ToolRow* row = find_tool_row(tool);
      const bool usable = has_change_to_apply(tools, panel.document, tool) &&
                          (row == nullptr || row->apply_ready == nullptr || row->apply_ready(panel.document));
      ImGui::BeginDisabled(!usable);
      const bool apply = stack_button(kCheck, kAccentColor, true, usable, tr(panel.localizer, apply_caption_id(tool)));
      ImGui::EndDisabled();
      if (apply) {
        panel.requests.push(request::ApplyTool{});
      } else if (stack_button(kCheckCircle, kMutedColor, false, true, done)) {
        panel.requests.push(request::LeaveTool{});
      }
      break;
    }
    case FooterGroup::align_to_face:
      if (stack_button(kCheckCircle, kMutedColor, false, true, done)) panel.requests.push(request::LeaveTool{});
      break;
    case FooterGroup::knife:
      if (stack_button(kCheck, kAccentColor, true, true, tr(panel.localizer, "cut-apply"))) {
        panel.requests.push(request::CommitKnife{});
      } else if (stack_button(kUndo, kMutedColor, false, true, tr(panel.localizer, "cut-remove-last"))) {
        remove_last_knife_point(tools);
      } else if (stack_button(kCross, kMutedColor, false, true, tr(panel.localizer, "cut-stop"))) {
        panel.requests.push(request::LeaveTool{});
      }
      break;
    case FooterGroup::lathe:
      if (stack_button(kCheck, kAccentColor, true, true, tr(panel.localizer, "lathe-create"))) {
        panel.requests.push(request::CreateLathe{});
      } else if (stack_button(kCross, kMutedColor, false, true, done)) {
        panel.requests.push(request::LeaveTool{});
      }
      break;
    case FooterGroup::none: break;
  }
  ImGui::PopStyleVar();
}

}  // namespace

std::string_view apply_caption_id(CommandId tool) {
  const ToolRow* row = find_tool_row(tool);
  return row != nullptr ? row->apply_caption : std::string_view{};
}

void remove_last_knife_point(ToolOptions& tools) {
  if (!tools.knife_points) return;
  if (!tools.knife_points->points.empty()) tools.knife_points->points.pop_back();
  if (tools.knife_points->points.empty()) tools.knife_points.reset();
}

void show_actions_tool_footer(ToolOptions& tools, const PanelContext& panel) {
  const CommandId tool = panel.document.active_tool;
  const FooterGroup group = footer_group(tool);
  if (group == FooterGroup::none) return;
  section_with_help(help_topic(tool), [&] {
    ImGui::PushID("actions-tool-footer");
    switch (group) {
      case FooterGroup::apply: apply_row(tools, panel, tool); break;
      case FooterGroup::align_to_face: align_to_face_box(panel); break;
      case FooterGroup::knife: knife_box(tools, panel); break;
      case FooterGroup::lathe: lathe_row(tools, panel); break;
      case FooterGroup::none: break;
    }
    ImGui::PopID();
  });
}

void show_sidebar_tool_footer(ToolOptions& tools, const PanelContext& panel) {
  const CommandId tool = panel.document.active_tool;
  const FooterGroup group = footer_group(tool);
  if (group == FooterGroup::none) return;
  section_with_help(help_topic(tool), [&] {
    ImGui::PushID("sidebar-tool-footer");
    sidebar_stack(tools, panel, tool, group);
    ImGui::PopID();
  });
}

void show_origin_actions_area(ViewState& view, const ToolOptions& tools, const PanelContext& panel) {
  switch (panel.document.active_tool) {
    case CommandId::move:
    case CommandId::resize:
    case CommandId::rotate: section_with_help("action-move", [&] { show_origin_actions(view, tools, panel); }); return;
    default: return;
  }
}

bool has_tool_footer(CommandId tool) { return footer_group(tool) != FooterGroup::none; }

}  // namespace rulka::ui
