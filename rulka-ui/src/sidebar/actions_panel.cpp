/*
 * Draws the command list in two forms, full rows with title, description and shortcut or compact
 * icon buttons, and turns a click into a command id. The full form passes the available commands
 * through filter_action_commands and split_action_groups, draws the two groups with
 * show_action_group and pushes at most one RunCommand request at the end. The compact form takes
 * groups that are already split and hands the clicked id back through a reference. Both colour
 * icons with action_tint and drop clicks that action_may_act refuses. Filtering, grouping and part
 * of the tinting depend on the order of the CommandId values.
 */
#include "rulka/ui/sidebar/actions_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "rulka/core/command/availability.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shortcut_keys.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace {

constexpr ImU32 kTitleColor = IM_COL32(235, 235, 235, 255);
constexpr ImU32 kSelectedDescription = IM_COL32(0, 0, 0, 184);
constexpr ImU32 kSelectedFill = IM_COL32(255, 214, 51, 235);

bool in(CommandId id, std::initializer_list<CommandId> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// `id` within first..last of the command table's order.
bool between(CommandId id, CommandId first, CommandId last) {
  // Both ends are included. The test holds only while the enum keeps its order: a command inserted
  // inside a range joins it, and moving an endpoint changes which commands are hidden, grouped or
  // tinted.
  return static_cast<std::uint8_t>(id) >= static_cast<std::uint8_t>(first) &&
         static_cast<std::uint8_t>(id) <= static_cast<std::uint8_t>(last);
}

// Up to two wrapped rows of `width`, the second cut with an ellipsis.
std::vector<std::string> wrap_two_rows(ImFont* font, float size, std::string_view text, float width) {
  // The first row breaks where the font wraps and the second gets the whole remainder through
  // fit_text. Empty text gives no rows, and show_action_group then reserves no description height.
  std::vector<std::string> rows;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && rows.size() < 2) {
    if (rows.size() == 1) {
      rows.push_back(fit_text(font, size, std::string_view(begin, static_cast<std::size_t>(end - begin)), width));
      break;
    }
    // The call takes a scale, not a size: 11.5 drawn from a font of size 23 is a scale of 0.5.
    const char* wrap = font->CalcWordWrapPositionA(size / font->FontSize, begin, end, width);
    // If nothing fits, one byte is taken anyway; otherwise the row would be empty and begin would
    // not advance.
    if (wrap == begin) wrap = begin + 1;
    rows.emplace_back(begin, wrap);
    // Spaces at the break are skipped so that the second row starts flush with the first.
    begin = wrap;
    while (begin < end && *begin == ' ') ++begin;
  }
  return rows;
}

}  // namespace

std::vector<const CommandDescriptor*> filter_action_commands(const std::vector<const CommandDescriptor*>& available) {
  std::vector<const CommandDescriptor*> out;
  for (const CommandDescriptor* row : available) {
    const CommandId id = row->id;
    if (!row->listed_in_actions) continue;
    // These ranges are dropped even when the command is marked as listed; the rest keep the order
    // of the input.
    if (between(id, CommandId::symmetrize_x, CommandId::symmetrize_negative_z) ||
        between(id, CommandId::apply_material, CommandId::paste_uv) ||
        between(id, CommandId::create_box, CommandId::create_torus) ||
        between(id, CommandId::rotate_x_90, CommandId::rotate_z_90)) {
      continue;
    }
    out.push_back(row);
  }
  return out;
}

ActionGroups split_action_groups(const std::vector<const CommandDescriptor*>& commands) {
  ActionGroups groups;
  for (const CommandDescriptor* row : commands) {
    // Whatever is not named here falls into mesh_edit, so a new command lands there unless its
    // enum value lies inside one of the two ranges.
    const CommandId id = row->id;
    const bool transform = between(id, CommandId::move, CommandId::flatten) || id == CommandId::circlify ||
                           id == CommandId::push_pull ||
                           between(id, CommandId::select_edge_loop, CommandId::shrink_selection);
    (transform ? groups.transform_select : groups.mesh_edit).push_back(row);
  }
  return groups;
}

bool action_may_act(CommandId id) {
  // These commands are still drawn and can be highlighted as the active tool, but a click on them
  // gives no result. Both the full and the compact list ask here before they report a click.
  return !in(id, {CommandId::resize, CommandId::rotate, CommandId::smart_poly, CommandId::apply_material,
                  CommandId::clear_material, CommandId::clear_paint, CommandId::clear_appearance});
}

ImU32 action_tint(CommandId id) {
  // The tests run from top to bottom and the first match decides; a command named nowhere gets the
  // colour of the last return.
  if (id == CommandId::move) return IM_COL32(255, 214, 51, 255);
  if (in(id, {CommandId::offset, CommandId::resize, CommandId::align_to_face, CommandId::flatten, CommandId::circlify,
              CommandId::solidify}))
    return IM_COL32(50, 215, 230, 255);
  if (in(id, {CommandId::rotate, CommandId::arc, CommandId::lathe})) return IM_COL32(191, 90, 242, 255);
  if (in(id, {CommandId::relax, CommandId::subdivide, CommandId::subdivision_preview, CommandId::freeze_subdivision,
              CommandId::ruler, CommandId::split_edge, CommandId::loop_cut, CommandId::edge_slide}))
    return IM_COL32(100, 210, 255, 255);
  if (in(id, {CommandId::push_pull, CommandId::extrude, CommandId::bridge, CommandId::separate, CommandId::mirror_z,
              CommandId::symmetrize_z, CommandId::symmetrize_negative_z, CommandId::rotate_z_90}))
    return IM_COL32(61, 122, 255, 255);
  if (in(id, {CommandId::inset, CommandId::merge, CommandId::connect, CommandId::fill, CommandId::weld_vertices,
              CommandId::mirror_y, CommandId::symmetrize_y, CommandId::symmetrize_negative_y, CommandId::rotate_y_90}))
    return IM_COL32(59, 209, 87, 255);
  if (in(id, {CommandId::cut, CommandId::cut_through, CommandId::triangulate, CommandId::bevel}))
    return IM_COL32(255, 159, 10, 255);
  if (between(id, CommandId::select_edge_loop, CommandId::shrink_selection)) return IM_COL32(94, 92, 230, 255);
  if (in(id, {CommandId::hide_selected_faces, CommandId::unhide_faces})) return IM_COL32(151, 154, 161, 255);
  if (in(id, {CommandId::smart_poly, CommandId::join, CommandId::create_box, CommandId::create_cylinder,
              CommandId::create_sphere, CommandId::create_capsule, CommandId::create_torus, CommandId::duplicate,
              CommandId::array}))
    return IM_COL32(10, 132, 255, 255);
  if (in(id, {CommandId::flip_normals, CommandId::recalculate_normals, CommandId::remove_degenerate_faces,
              CommandId::fill_holes, CommandId::cleanup_mesh, CommandId::csg_subtract, CommandId::delete_selection}))
    return IM_COL32(255, 69, 58, 255);
  if (in(id, {CommandId::mirror_x, CommandId::symmetrize_x, CommandId::symmetrize_negative_x, CommandId::rotate_x_90}))
    return IM_COL32(242, 41, 36, 255);
  return IM_COL32(102, 212, 207, 255);
}

std::optional<CommandId> show_action_group(std::string_view title_id,
                                           const std::vector<const CommandDescriptor*>& commands, CommandId active_tool,
                                           const Localizer& localizer) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  ImFont* font = ImGui::GetFont();
  // Without the icon font the glyphs are drawn with the text font, so the pointer is usable either
  // way.
  ImFont* icons = current_ui_fonts().phosphor_regular ? current_ui_fonts().phosphor_regular : font;
  const std::string title = tr(localizer, title_id);
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Draw-list text does not move the cursor, so the dummy item reserves the 11 pixels that the
    // title covers.
    ImGui::Dummy(ImVec2(1.0f, 11.0f));
    draw_list.AddText(font, 11.0f, at, kMutedColor, title.data(), title.data() + title.size());
  }
  const bool help_mode = is_help_mode_on(context);
  std::optional<CommandId> result;
  ImGui::PushID(title.c_str());
  for (const CommandDescriptor* command : commands) {
    const CommandId id = command->id;
    const std::string row_title = tr_or_fallback(localizer, format_action_title_key(*command), command->label);
    const std::string description =
        tr_or_fallback(localizer, format_action_description_key(*command), command->description);
    const bool selected = id == active_tool;
    const float help_reserve = help_mode ? 18.0f : 0.0f;
    const float available = ImGui::GetContentRegionAvail().x;
    // The 42 is the text's left offset of 34 plus a right margin of 8. A row 300 wide leaves 258
    // for text, or 240 in help mode; the floor of 40 keeps the width positive in a very narrow
    // panel.
    const float text_width = std::max(available - 42.0f - help_reserve, 40.0f);
    const std::string shortcut(shortcut_label(*command).value_or(""));
    // The width includes a gap of 8 between title and shortcut. With 300 available and a shortcut
    // 30 wide, the title gets 258 - 38 = 220 and ends at 254, while the shortcut starts at 262.
    const float shortcut_width =
        shortcut.empty()
            ? 0.0f
            : font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, shortcut.data(), shortcut.data() + shortcut.size()).x + 8.0f;
    const std::string title_line = fit_text(font, 14.0f, row_title, text_width - shortcut_width);
    const std::vector<std::string> description_rows = wrap_two_rows(font, 11.5f, description, text_width);
    const float title_height = 14.0f;
    const float description_height = 11.5f * static_cast<float>(description_rows.size());
    // The row is sized before it is drawn, because the button needs its height first. Two
    // description rows give 14 + 2 + 23 + 8 = 47, no description gives 24; the 8 is 4 above and 4
    // below the text.
    const float height = title_height + 2.0f + description_height + 8.0f;

    ImGui::PushID(static_cast<int>(id));
    // The button covers the whole row and only senses input; the visible parts are painted over
    // its rectangle afterwards. ImGui asserts on a zero size, hence the minimum width of 1.
    const bool pressed = ImGui::InvisibleButton("action-row", ImVec2(std::max(available, 1.0f), height));
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The fill goes into the draw list first so that icon and text land on top of it.
    if (selected) draw_list.AddRectFilled(min, max, kSelectedFill, 6.0f);
    const std::string_view glyph = command_icon_glyph(id);
    draw_list.AddText(icons, 14.0f, ImVec2(min.x + 8.0f, min.y + 4.0f),
                      selected ? IM_COL32(0, 0, 0, 255) : action_tint(id), glyph.data(), glyph.data() + glyph.size());
    draw_list.AddText(font, 14.0f, ImVec2(min.x + 34.0f, min.y + 4.0f), selected ? IM_COL32(0, 0, 0, 255) : kTitleColor,
                      title_line.data(), title_line.data() + title_line.size());
    const ImU32 description_color = selected ? kSelectedDescription : kMutedColor;
    float y = min.y + 4.0f + title_height + 2.0f;
    for (const std::string& line : description_rows) {
      draw_list.AddText(font, 11.5f, ImVec2(min.x + 34.0f, y), description_color, line.data(),
                        line.data() + line.size());
      y += 11.5f;
    }
    if (!shortcut.empty()) {
      // Take the gap off again to get the bare text width for right alignment.
      const float w = shortcut_width - 8.0f;
      draw_list.AddText(font, 11.0f, ImVec2(max.x - 8.0f - help_reserve - w, min.y + 4.0f), description_color,
                        shortcut.data(), shortcut.data() + shortcut.size());
    }
    if (help_mode) {
      const char* question = "\uE3E8";
      const ImVec2 size = icons->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, question);
      draw_list.AddText(icons, 12.0f, ImVec2(max.x - 8.0f - size.x, (min.y + max.y - size.y) * 0.5f),
                        selected ? kSelectedDescription : kAccentColor, question);
    }
    // This reads the last ImGui item, which is still the row's button because the painting above
    // adds no items. An item submitted in between would take over the click and the help target.
    ItemResponse response = last_item_response(pressed);
    response = mark_help_target(context, response, "action-" + std::string(get_command_identifier(command->id)));
    response = attach_hover_help_text(response, description);
    if (response.clicked && action_may_act(id)) result = id;
  }
  ImGui::PopID();
  return result;
}

void show_actions_full(const std::vector<const CommandDescriptor*>& available, ViewState& view,
                       const std::optional<std::string>& boolean_panel_message, const PanelContext& panel,
                       const std::function<void()>& footer) {
  const ActionGroups groups = split_action_groups(filter_action_commands(available));
  const CommandId active = panel.document.active_tool;
  // With nothing to list, the footer and the CSG status are left out as well.
  if (groups.transform_select.empty() && groups.mesh_edit.empty()) {
    muted_label(tr(panel.localizer, "actions-none"));
    return;
  }
  // The choice is only remembered while drawing and pushed once at the end; a click in the mesh
  // group would replace one from the first group.
  std::optional<CommandId> run;
  if (!groups.transform_select.empty()) {
    run = show_action_group("actions-transform-select", groups.transform_select, active, panel.localizer);
  }
  // An empty function means no footer, and calling it would throw.
  if (footer) footer();
  show_with_help("action-csgSubtract",
                 [&] { show_csg_preview_status(panel, view.csg_preview_result, boolean_panel_message); });
  if (!groups.mesh_edit.empty()) {
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
    if (const auto mesh = show_action_group("actions-mesh-edit", groups.mesh_edit, active, panel.localizer)) run = mesh;
  }
  if (run) panel.requests.push(request::RunCommand{*run});
}

void show_actions_compact(const ActionGroups& groups, bool names, CommandId active_tool, const Localizer& localizer,
                          std::optional<CommandId>& clicked) {
  // Clearing first means the caller sees a click from this call only, not one left over from an
  // earlier frame.
  clicked.reset();
  auto buttons = [&](const std::vector<const CommandDescriptor*>& list) {
    bool first = true;
    for (const CommandDescriptor* command : list) {
      const CommandId id = command->id;
      // The gap goes before each button except the first, so none trails the list.
      if (!first) ImGui::Dummy(ImVec2(1.0f, 8.0f));
      first = false;
      const std::string title = tr_or_fallback(localizer, format_action_title_key(*command), command->label);
      ImGui::PushID(static_cast<int>(id));
      // The optional view points into title, which lives until the end of this loop step. Without
      // names the button gets no label, but the title is still passed as a separate argument.
      const ItemResponse response =
          paint_primary_button(command_icon_glyph(id), names ? std::optional<std::string_view>(title) : std::nullopt,
                               action_tint(id), id == active_tool, true, title, ImGui::GetContentRegionAvail().x);
      ImGui::PopID();
      if (response.clicked && action_may_act(id)) clicked = id;
    }
  };
  buttons(groups.transform_select);
  // The separator appears only when it has buttons on both sides.
  if (!groups.transform_select.empty() && !groups.mesh_edit.empty()) {
    ImGui::Separator();
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
  }
  buttons(groups.mesh_edit);
}

}  // namespace rulka::ui
