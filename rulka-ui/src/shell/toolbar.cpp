/*
 * Draws the toolbar as one row: framed groups of buttons from the left, single tools placed from
 * the right edge. show_toolbar_panel first measures the pieces with measure_toolbar, then
 * fit_toolbar drops or shortens them until toolbar_extent finds that the two sides no longer meet,
 * and the drawing functions follow the resulting ToolbarFit. Measuring and drawing share the same
 * text functions and constants, so a change to a button's text, padding or spacing has to be made
 * for both. Clicks that create objects or set the subdivision level go out as requests, while help
 * mode, the timeline and the library window are switched directly.
 */
#include "rulka/ui/shell/toolbar.hpp"

#include <imgui.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/panels/toolbar_popups.hpp"
#include "rulka/ui/preferences/preferences_window.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/state/scene_nodes.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/messages_toolbar.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// The height inside the frame; with 3 px of padding above and below, the frame comes to 38.
constexpr float kGroupHeight = 32.0f;

// A framed group: 1 px stroke rgb(48,50,56), fill rgb(31,33,38), radius 8,
// 3 px inside.
template <class Body>
void framed_group(const char* id, Body&& body) {
  // A group drawn on the toolbar itself, not a child window: a child sized
  // to the remaining width lay over the buttons to its right and took their
  // clicks. The frame goes on a channel below the contents.
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  // The frame's width is known only after the body has run, yet the frame must lie beneath it. So
  // the contents go to channel 1 first and the frame to channel 0 afterwards. ImGui does not nest
  // such splits on one draw list, so the body must not split this one or hold another framed_group
  // in the same window.
  draw_list.ChannelsSplit(2);
  draw_list.ChannelsSetCurrent(1);
  ImGui::PushID(id);
  // The 4 px between buttons is the same figure as kInner in measure_toolbar; changing one without
  // the other makes the fit wrong.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 0.0f));
  constexpr float kPadding = 3.0f;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(min.x + kPadding, min.y + kPadding));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  // The width follows the contents but the height is fixed, so groups with different buttons still
  // get frames of equal height.
  const ImVec2 max(ImGui::GetItemRectMax().x + kPadding, min.y + kGroupHeight + 2.0f * kPadding);
  // Going back and laying a Dummy over the whole frame makes ImGui count the padding as part of
  // the item, so the next group starts after the frame's edge and not after the last button. A
  // Dummy takes no clicks, so the buttons under it keep theirs.
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
  draw_list.ChannelsSetCurrent(0);
  draw_list.AddRectFilled(min, max, IM_COL32(31, 33, 38, 255), 8.0f);
  draw_list.AddRect(min, max, IM_COL32(48, 50, 56, 255), 8.0f, 0, 1.0f);
  draw_list.ChannelsMerge();
  // Undone before the caller's next SameLine, so the distance between groups is the toolbar's own
  // spacing, which measure_toolbar reports as the gap.
  ImGui::PopStyleVar();
  ImGui::PopID();
}

bool icon_button(std::uint8_t icon_id, const std::string& hover) { return add_icon_button(icon_id, hover).clicked; }

// The version the toolbar's version label shows.
std::string_view build_version() { return RULKA_VERSION_TEXT; }
// Both the label and its measured width come from here, so they cannot differ.
std::string version_text(const Localizer& localizer) {
  return tr_with_string(localizer, "toolbar-version", "version", build_version());
}

// One row for a primitive whose button has a menu. The pointer to member names the field with its
// segment count, so one loop can serve them: for the cylinder row, tools.*p.segments is
// tools.cylinder_segments.
struct MenuPrimitive {
  PrimitiveKind kind;
  std::uint8_t icon;
  const char* hover_id;
  const char* name_id;
  std::uint16_t ToolOptions::*segments;
};
// The order here is the order of the buttons from left to right. measure_toolbar walks the same
// table, so a new row is counted in the width as well.
constexpr MenuPrimitive kMenuPrimitives[] = {
    {PrimitiveKind::cylinder, 3, "toolbar-create-cylinder", "toolbar-cylinder", &ToolOptions::cylinder_segments},
    {PrimitiveKind::sphere, 4, "toolbar-create-sphere", "toolbar-sphere", &ToolOptions::sphere_segments},
    {PrimitiveKind::capsule, 5, "toolbar-create-capsule", "toolbar-capsule", &ToolOptions::capsule_segments},
    {PrimitiveKind::torus, 6, "toolbar-create-torus", "toolbar-torus", &ToolOptions::torus_segments},
};

void show_create_primitive_buttons(ToolOptions& tools, const PanelContext& panel, bool counts) {
  const Localizer& localizer = panel.localizer;
  // The box has no segment count, so it stands outside the table as a plain button.
  if (icon_button(2, tr(localizer, "toolbar-create-box")))
    panel.requests.push(request::CreatePrimitive{PrimitiveKind::box});
  for (const MenuPrimitive& p : kMenuPrimitives) {
    ImGui::SameLine();
    // The torus alone hands over a second value, its thickness; the other rows pass null there.
    if (add_primitive_menu_button(localizer, p.icon, p.name_id, tr(localizer, p.hover_id), tools.*p.segments,
                                  p.kind == PrimitiveKind::torus ? &tools.torus_thickness : nullptr, counts)) {
      panel.requests.push(request::CreatePrimitive{p.kind});
    }
  }
}

void show_scene_create_buttons(const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  const ItemResponse camera = add_toggle_button(tr(localizer, "scene-help-create-camera"), false, true, false);
  // The click is read from the response that mark_help_target returns, not from the button's own,
  // so its say on the click is respected.
  if (mark_help_target(*ImGui::GetCurrentContext(), camera, "scene-create-camera").clicked) {
    panel.requests.push(request::AddSceneObject{make_scene_node(localizer, "camera", 255)});
  }
  ImGui::SameLine();
  // Pressing this button adds nothing by itself; a light is requested when a kind is picked in the
  // popup.
  const ItemResponse light = mark_help_target(
      *ImGui::GetCurrentContext(), add_icon_button(1, tr(localizer, "scene-help-create-light")), "scene-create-light");
  (void)show_light_type_popup(light, [&] {
    // The name serves twice, as the end of the label's text id and as the kind of the node:
    // "point" gives "scene-node-point" and a node made with code 1.
    constexpr std::array<std::pair<const char*, std::uint8_t>, 4> kLights{
        {{"directional", 0}, {"point", 1}, {"spot", 2}, {"area", 3}}};
    for (const auto& [kind, code] : kLights) {
      if (ImGui::Selectable(tr(localizer, std::string("scene-node-") + kind).c_str())) {
        panel.requests.push(request::AddSceneObject{make_scene_node(localizer, kind, code)});
      }
    }
  });
}

// Called for drawing and, with the summary on and off, for measuring both widths the button can
// have.
std::string grid_button_text(const ToolOptions& tools, const Localizer& localizer, bool summary) {
  const IconText icon = icon_text(icon_glyph(7));
  if (!summary) return icon.text;
  return icon.text + " " +
         tr_toolbar_grid_summary(localizer, tools.grid_subdivisions, grid_angle_text(tools.rotation_snap));
}

void show_grid_button(ToolOptions& tools, const Localizer& localizer, bool summary) {
  ImGui::PushStyleColor(ImGuiCol_Text, kAccentColor);
  // ImGui does not draw what follows ##, but it counts towards the button's ID. The accent colour
  // is popped right after, so the hover text and the popup do not take it on.
  const bool clicked =
      ImGui::Button((grid_button_text(tools, localizer, summary) + "##grid").c_str(), ImVec2(0.0f, 28.0f));
  ImGui::PopStyleColor();
  const ItemResponse response = attach_hover_help_text(last_item_response(clicked), tr(localizer, "grid-settings"));
  (void)show_grid_settings_popup(response, [&] { show_grid_settings(tools, localizer); });
}

// "Sub-D  L2", or only "L2" where the toolbar is short of room.
std::string subdivision_button_text(const ToolOptions& tools, const Localizer& localizer, bool word) {
  // A level of 0 means off and is shown as a word instead of a number.
  const std::uint8_t level = tools.subdivision_readout;
  const std::string level_text =
      level > 0 ? tr_with_number(localizer, "subdivision-level", "level", level) : tr(localizer, "subdivision-off");
  const std::string summary =
      word ? tr_with_string(localizer, "toolbar-subdivision-summary", "level", level_text) : level_text;
  return icon_text(icon_glyph(8)).text + " " + summary;
}

// Shared by the button in show_subdivision_group and by its width in measure_toolbar.
constexpr const char* kSubdivisionSettingsGlyph = "\uE136";

void show_subdivision_group(ToolOptions& tools, const PanelContext& panel, bool help_mode, bool word) {
  const Localizer& localizer = panel.localizer;
  const std::uint8_t level = tools.subdivision_readout;
  // Help mode keeps the button enabled without a suitable selection, since a disabled ImGui item
  // gives no clicks and by default no hover either.
  const bool enabled = any_selected_object_has_faces(panel.document) || help_mode;
  ImGui::BeginDisabled(!enabled);
  const bool clicked =
      ImGui::Button((subdivision_button_text(tools, localizer, word) + "##subd").c_str(), ImVec2(0.0f, 28.0f));
  const ItemResponse response =
      attach_hover_help_text(last_item_response(clicked), tr(localizer, "toolbar-subdivision"));
  // Switches between off and the last level used. At level 2 a click remembers 2 and asks for 0;
  // the next click, once the readout is 0, asks for 2 again. With nothing remembered it asks for
  // 1. The readout itself is not written here.
  if (response.clicked) {
    if (level > 0) {
      tools.last_subdivision_level = level;
      panel.requests.push(request::SetSubdivisionLevel{0});
    } else {
      const std::uint8_t restored = tools.last_subdivision_level > 0 ? tools.last_subdivision_level : std::uint8_t{1};
      panel.requests.push(request::SetSubdivisionLevel{restored});
    }
  }
  // Ended before the settings button, which therefore works whatever is selected.
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool settings =
      ImGui::Button((std::string(kSubdivisionSettingsGlyph) + "##subdivision-settings").c_str(), ImVec2(0.0f, 28.0f));
  const ItemResponse settings_response =
      attach_hover_help_text(last_item_response(settings), tr(localizer, "toolbar-subdivision"));
  (void)show_subdivision_settings_popup(settings_response, [&] { show_subdivision_settings(tools, panel); });
}

// The tools are laid out right to left from the panel's right edge, one
// button's width (and spacing) each.
float toolbar_right_edge() { return ImGui::GetWindowContentRegionMax().x; }
// With a spacing of 8 this is 40. It depends on the current spacing, so it must be called outside
// framed_group, which pushes a smaller one.
float toolbar_button_pitch() { return 32.0f + ImGui::GetStyle().ItemSpacing.x; }

// The help-mode button, rightmost; whether it was clicked.
bool show_help_button(bool help_mode, const Localizer& localizer) {
  // Given an offset, SameLine places the button at that x in the window, however far the groups on
  // the left reach.
  ImGui::SameLine(toolbar_right_edge() - toolbar_button_pitch());
  const IconText help = icon_text_regular("\uE3E8");
  // Without a font of its own the glyph is drawn in the current one. The pop below tests the same
  // condition, which keeps push and pop in balance.
  if (help.font != nullptr) ImGui::PushFont(help.font);
  ImGui::PushStyleColor(ImGuiCol_Text, help_mode ? kAccentColor : kMutedColor);
  // The button's own click is returned, and the hover help is handed false instead, so the help
  // text has no part in whether help mode is switched.
  const bool help_clicked = ImGui::Button((help.text + "##help").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
  if (help.font != nullptr) ImGui::PopFont();
  (void)attach_hover_help_text(last_item_response(false), tr(localizer, help_mode ? "help-hide" : "toolbar-help"));
  return help_clicked;
}

// The tools left of the help and timeline buttons: library, import/export,
// preferences and the version label, as many as `fit` shows.
void show_toolbar_tools(LibraryWindowState& library, InterfacePreferences& preferences,
                        std::optional<ReferenceImageOverlay>& pending_reference_image, ShellRequests& shell,
                        const PanelContext& panel, const ToolbarFit& fit) {
  const Localizer& localizer = panel.localizer;
  const float right = toolbar_right_edge();
  const float button = toolbar_button_pitch();
  // Tools are counted from the right: 1 is help, 2 the timeline, both drawn by show_toolbar_panel,
  // then 3 the library, 4 import and export, 5 preferences. A smaller count therefore drops the
  // leftmost first, and each early return leaves out everything further left.
  if (fit.tools < 3) return;
  // With the right edge at 800 and a pitch of 40, the third tool starts at 680.
  ImGui::SameLine(right - 3.0f * button);
  const IconText database = icon_text_regular("\uE1DE");
  if (database.font != nullptr) ImGui::PushFont(database.font);
  ImGui::PushStyleColor(ImGuiCol_Text, library.library_open ? kAccentColor : kMutedColor);
  const bool database_clicked = ImGui::Button((database.text + "##database").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
  // Popped before the hover text is attached, so that the text is not set in the icon font.
  if (database.font != nullptr) ImGui::PopFont();
  const ItemResponse database_response =
      attach_hover_help_text(last_item_response(database_clicked), tr(localizer, "toolbar-database"));
  if (database_response.clicked) {
    // Closing while a request runs cancels it, as every dismissal does.
    if (library.library_open) {
      dismiss_library_view(library, shell);
    } else {
      library.library_open = true;
    }
  }

  if (fit.tools < 4) return;
  ImGui::SameLine(right - 4.0f * button);
  const ItemResponse interchange = add_icon_button(13, tr(localizer, "toolbar-import-export"));
  (void)show_interchange_popup(interchange, [&] { show_import_export_popup(shell, localizer); });

  if (fit.tools < 5) return;
  ImGui::SameLine(right - 5.0f * button);
  const ItemResponse preferences_button = add_icon_button(14, tr(localizer, "toolbar-preferences"));
  (void)show_preferences_popup(
      preferences_button, [&] { show_preferences_scroll_area(preferences, pending_reference_image, shell, panel); });

  // The version label is the leftmost tool, left of the five buttons.
  if (!fit.version) return;
  const std::string version = version_text(localizer);
  // The label's right end meets the left edge of the preferences button, the same place
  // toolbar_extent reckons with.
  ImGui::SameLine(right - 5.0f * button - ImGui::CalcTextSize(version.c_str()).x);
  // Lowers the plain text by the frame padding, so it lines up with the text of the buttons beside
  // it.
  ImGui::AlignTextToFramePadding();
  (void)muted_label(version);
}

// The widths of the pieces as this frame draws them (the toolbar's frame
// padding pushed): each button is its text and the frame padding on both
// sides, as ImGui sizes it.
ToolbarWidths measure_toolbar(const ToolOptions& tools, const Localizer& localizer) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x;
  constexpr float kInner = 4.0f;         // between a group's buttons
  constexpr float kFrame = 2.0f * 3.0f;  // a group's padding
  // Text 20 wide with a padding of 6 gives a button of 32. The text comes without its ## part,
  // because CalcTextSize would count those characters too.
  const auto button = [&](const std::string& text) {
    return ImGui::CalcTextSize(text.c_str()).x + 2.0f * style.FramePadding.x;
  };
  ToolbarWidths widths;
  // Worked out for both forms, with and without segment counts, so fit_toolbar can compare them
  // without drawing anything.
  const auto primitives = [&](bool counts) {
    float width = kFrame + 32.0f;  // the box
    for (const MenuPrimitive& p : kMenuPrimitives)
      width += kInner + primitive_menu_button_width(p.icon, tools.*p.segments, counts);
    return width;
  };
  widths.primitives = primitives(true);
  widths.primitives_without_counts = primitives(false);
  // Two icon buttons with one inner space: 6 + 32 + 4 + 32 = 74.
  widths.scene = kFrame + 32.0f + kInner + 32.0f;
  widths.grid = kFrame + button(grid_button_text(tools, localizer, true));
  widths.grid_without_summary = kFrame + button(grid_button_text(tools, localizer, false));
  // The settings button has the same width in both forms, so it is measured once, together with
  // the space before it.
  const float settings = kInner + button(kSubdivisionSettingsGlyph);
  widths.subdivision = kFrame + button(subdivision_button_text(tools, localizer, true)) + settings;
  widths.subdivision_without_word = kFrame + button(subdivision_button_text(tools, localizer, false)) + settings;
  widths.version = ImGui::CalcTextSize(version_text(localizer).c_str()).x;
  widths.tool_pitch = toolbar_button_pitch();
  widths.gap = gap;
  return widths;
}
}  // namespace

void show_toolbar_panel(UiState& ui) {
  // Pushed before measuring, because measure_toolbar reads the frame padding from the style;
  // pushed later, the widths would belong to other buttons than those drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 6.0f));
  // Taken before anything is drawn, while the full width of the row is still available.
  const float room = ImGui::GetContentRegionAvail().x;
  const ToolbarFit fit = fit_toolbar(room, measure_toolbar(ui.tools, ui.localizer));
  // Draws a group if the fit has room for its index: with 3 groups, indexes 0 to 2 appear and
  // subdivision is left out. The first one starts the row, so it gets no SameLine.
  const auto group = [&](int index, const char* id, const auto& body) {
    if (fit.groups <= index) return;
    if (index > 0) ImGui::SameLine();
    framed_group(id, body);
  };
  group(0, "##create", [&] { show_create_primitive_buttons(ui.tools, panel_context(ui), fit.primitive_counts); });
  group(1, "##scene", [&] { show_scene_create_buttons(panel_context(ui)); });
  group(2, "##grid", [&] { show_grid_button(ui.tools, ui.localizer, fit.grid_summary); });
  group(3, "##subdivision",
        [&] { show_subdivision_group(ui.tools, panel_context(ui), ui.help.help_mode, fit.subdivision_word); });
  if (fit.groups > 0) ImGui::SameLine();
  // Help mode and the timeline flip here: their follow-ups reach most of the
  // interface state. The frame's later tools see the flipped help mode.
  if (fit.tools >= 1 && show_help_button(ui.help.help_mode, ui.localizer)) {
    toggle_help_mode(ui, *ImGui::GetCurrentContext());
  }
  if (fit.tools >= 2) {
    ImGui::SameLine(toolbar_right_edge() - 2.0f * toolbar_button_pitch());
    if (show_timeline_toggle_button(ui.timeline, panel_context(ui), ui.help.help_mode)) toggle_timeline(ui);
  }
  show_toolbar_tools(ui.library, ui.view.preferences, ui.session.pending_reference_image, ui.shell, panel_context(ui),
                     fit);
  ImGui::PopStyleVar();
}

// Works out where the groups end and where the tools begin, both from the left edge, for a given
// fit. In a room of 800 with a pitch of 40, five tools begin at 600, and a version label 60 wide
// moves that to 540. The start turns negative when the tools alone are wider than the room.
ToolbarExtent toolbar_extent(float room, const ToolbarWidths& widths, const ToolbarFit& fit) {
  ToolbarExtent extent;
  // The order must match the indexes show_toolbar_panel gives its groups. There are four entries,
  // so fit.groups must not exceed 4.
  const std::array<float, 4> groups{fit.primitive_counts ? widths.primitives : widths.primitives_without_counts,
                                    widths.scene, fit.grid_summary ? widths.grid : widths.grid_without_summary,
                                    fit.subdivision_word ? widths.subdivision : widths.subdivision_without_word};
  for (int i = 0; i < fit.groups; ++i)
    extent.groups_end += (i > 0 ? widths.gap : 0.0f) + groups[static_cast<std::size_t>(i)];
  // The buttons stand one pitch apart, the rightmost a pitch from the right
  // edge; the version label ends where the leftmost starts.
  extent.tools_start = room - static_cast<float>(fit.tools) * widths.tool_pitch;
  // The label takes room only when all five tools are shown, just as show_toolbar_tools draws it.
  if (fit.tools == 5 && fit.version) extent.tools_start -= widths.version;
  return extent;
}

// Tries the present fit, and while it is too wide applies the next step and tries again. Steps add
// up, so what was given up earlier stays given up.
ToolbarFit fit_toolbar(float room, const ToolbarWidths& widths) {
  ToolbarFit fit;
  // One gap has to remain between the last group and the leftmost tool. With groups ending at 560,
  // a gap of 8 and tools from 540 this fails; dropping a label 60 wide moves the tools to 600 and
  // it holds. Without groups there is nothing to run into.
  const auto fits = [&] {
    const ToolbarExtent extent = toolbar_extent(room, widths, fit);
    return fit.groups == 0 || extent.groups_end + widths.gap <= extent.tools_start;
  };
  // The order the toolbar gives things up in, as the header says.
  const std::array<void (*)(ToolbarFit&), 13> kSteps{[](ToolbarFit& f) { f.version = false; },
                                                     [](ToolbarFit& f) { f.primitive_counts = false; },
                                                     [](ToolbarFit& f) { f.subdivision_word = false; },
                                                     [](ToolbarFit& f) { f.grid_summary = false; },
                                                     [](ToolbarFit& f) { f.groups = 3; },
                                                     [](ToolbarFit& f) { f.groups = 2; },
                                                     [](ToolbarFit& f) { f.groups = 1; },
                                                     [](ToolbarFit& f) { f.groups = 0; },
                                                     [](ToolbarFit& f) { f.tools = 4; },
                                                     [](ToolbarFit& f) { f.tools = 3; },
                                                     [](ToolbarFit& f) { f.tools = 2; },
                                                     [](ToolbarFit& f) { f.tools = 1; },
                                                     [](ToolbarFit& f) { f.tools = 0; }};
  for (const auto step : kSteps) {
    // The second test matters once the groups are gone: five tools at a pitch of 40 need 200, so a
    // room of 170 goes on to four, which need 160.
    if (fits() && toolbar_extent(room, widths, fit).tools_start >= 0.0f) return fit;
    step(fit);
  }
  // Reached after the last step, when neither groups nor tools are left, so there is nothing more
  // to test.
  return fit;
}

}  // namespace rulka::ui
