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

constexpr float kGroupHeight = 32.0f;

// A framed group: 1 px stroke rgb(48,50,56), fill rgb(31,33,38), radius 8,
// 3 px inside.
template <class Body>
void framed_group(const char* id, Body&& body) {
  // A group drawn on the toolbar itself, not a child window: a child sized
  // to the remaining width lay over the buttons to its right and took their
  // clicks. The frame goes on a channel below the contents.
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  draw_list.ChannelsSplit(2);
  draw_list.ChannelsSetCurrent(1);
  ImGui::PushID(id);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 0.0f));
  constexpr float kPadding = 3.0f;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(min.x + kPadding, min.y + kPadding));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  const ImVec2 max(ImGui::GetItemRectMax().x + kPadding, min.y + kGroupHeight + 2.0f * kPadding);
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
  draw_list.ChannelsSetCurrent(0);
  draw_list.AddRectFilled(min, max, IM_COL32(31, 33, 38, 255), 8.0f);
  draw_list.AddRect(min, max, IM_COL32(48, 50, 56, 255), 8.0f, 0, 1.0f);
  draw_list.ChannelsMerge();
  ImGui::PopStyleVar();
  ImGui::PopID();
}

bool icon_button(std::uint8_t icon_id, const std::string& hover) { return add_icon_button(icon_id, hover).clicked; }

// The version the toolbar's version label shows.
std::string_view build_version() { return RULKA_VERSION_TEXT; }

void show_create_primitive_buttons(ToolOptions& tools, const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  if (icon_button(2, tr(localizer, "toolbar-create-box")))
    panel.requests.push(request::CreatePrimitive{PrimitiveKind::box});
  struct MenuPrimitive {
    PrimitiveKind kind;
    std::uint8_t icon;
    const char* hover_id;
    const char* name_id;
    std::uint16_t ToolOptions::*segments;
  };
  constexpr MenuPrimitive kMenuPrimitives[] = {
      {PrimitiveKind::cylinder, 3, "toolbar-create-cylinder", "toolbar-cylinder", &ToolOptions::cylinder_segments},
      {PrimitiveKind::sphere, 4, "toolbar-create-sphere", "toolbar-sphere", &ToolOptions::sphere_segments},
      {PrimitiveKind::capsule, 5, "toolbar-create-capsule", "toolbar-capsule", &ToolOptions::capsule_segments},
      {PrimitiveKind::torus, 6, "toolbar-create-torus", "toolbar-torus", &ToolOptions::torus_segments},
  };
  for (const MenuPrimitive& p : kMenuPrimitives) {
    ImGui::SameLine();
    if (add_primitive_menu_button(localizer, p.icon, p.name_id, tr(localizer, p.hover_id), tools.*p.segments,
                                  p.kind == PrimitiveKind::torus ? &tools.torus_thickness : nullptr)) {
      panel.requests.push(request::CreatePrimitive{p.kind});
    }
  }
}

void show_scene_create_buttons(const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  const ItemResponse camera = add_toggle_button(tr(localizer, "scene-help-create-camera"), false, true, false);
  if (mark_help_target(*ImGui::GetCurrentContext(), camera, "scene-create-camera").clicked) {
    panel.requests.push(request::AddSceneObject{make_scene_node(localizer, "camera", 255)});
  }
  ImGui::SameLine();
  const ItemResponse light = mark_help_target(
      *ImGui::GetCurrentContext(), add_icon_button(1, tr(localizer, "scene-help-create-light")), "scene-create-light");
  (void)show_light_type_popup(light, [&] {
    constexpr std::array<std::pair<const char*, std::uint8_t>, 4> kLights{
        {{"directional", 0}, {"point", 1}, {"spot", 2}, {"area", 3}}};
    for (const auto& [kind, code] : kLights) {
      if (ImGui::Selectable(tr(localizer, std::string("scene-node-") + kind).c_str())) {
        panel.requests.push(request::AddSceneObject{make_scene_node(localizer, kind, code)});
      }
    }
  });
}

void show_grid_button(ToolOptions& tools, const Localizer& localizer) {
  const std::string summary =
      tr_toolbar_grid_summary(localizer, tools.grid_subdivisions, grid_angle_text(tools.rotation_snap));
  const IconText icon = icon_text(icon_glyph(7));
  ImGui::PushStyleColor(ImGuiCol_Text, kAccentColor);
  const bool clicked = ImGui::Button((icon.text + " " + summary + "##grid").c_str(), ImVec2(0.0f, 28.0f));
  ImGui::PopStyleColor();
  const ItemResponse response = attach_hover_help_text(last_item_response(clicked), tr(localizer, "grid-settings"));
  (void)show_grid_settings_popup(response, [&] { show_grid_settings(tools, localizer); });
}

void show_subdivision_group(ToolOptions& tools, const PanelContext& panel, bool help_mode) {
  const Localizer& localizer = panel.localizer;
  const std::uint8_t level = tools.subdivision_readout;
  const std::string level_text =
      level > 0 ? tr_with_number(localizer, "subdivision-level", "level", level) : tr(localizer, "subdivision-off");
  const bool enabled = any_selected_object_has_faces(panel.document) || help_mode;
  ImGui::BeginDisabled(!enabled);
  const std::string summary = tr_with_string(localizer, "toolbar-subdivision-summary", "level", level_text);
  const IconText icon = icon_text(icon_glyph(8));
  const bool clicked = ImGui::Button((icon.text + " " + summary + "##subd").c_str(), ImVec2(0.0f, 28.0f));
  const ItemResponse response =
      attach_hover_help_text(last_item_response(clicked), tr(localizer, "toolbar-subdivision"));
  if (response.clicked) {
    if (level > 0) {
      tools.last_subdivision_level = level;
      panel.requests.push(request::SetSubdivisionLevel{0});
    } else {
      const std::uint8_t restored = tools.last_subdivision_level > 0 ? tools.last_subdivision_level : std::uint8_t{1};
      panel.requests.push(request::SetSubdivisionLevel{restored});
    }
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool settings = ImGui::Button("\uE136##subdivision-settings", ImVec2(0.0f, 28.0f));
  const ItemResponse settings_response =
      attach_hover_help_text(last_item_response(settings), tr(localizer, "toolbar-subdivision"));
  (void)show_subdivision_settings_popup(settings_response, [&] { show_subdivision_settings(tools, panel); });
}

// The tools are laid out right to left from the panel's right edge, one
// button's width (and spacing) each.
float toolbar_right_edge() { return ImGui::GetWindowContentRegionMax().x; }
float toolbar_button_pitch() { return 32.0f + ImGui::GetStyle().ItemSpacing.x; }

// The help-mode button, rightmost; whether it was clicked.
bool show_help_button(bool help_mode, const Localizer& localizer) {
  ImGui::SameLine(toolbar_right_edge() - toolbar_button_pitch());
  const IconText help = icon_text_regular("\uE3E8");
  if (help.font != nullptr) ImGui::PushFont(help.font);
  ImGui::PushStyleColor(ImGuiCol_Text, help_mode ? kAccentColor : kMutedColor);
  const bool help_clicked = ImGui::Button((help.text + "##help").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
  if (help.font != nullptr) ImGui::PopFont();
  (void)attach_hover_help_text(last_item_response(false), tr(localizer, help_mode ? "help-hide" : "toolbar-help"));
  return help_clicked;
}

// The tools left of the help and timeline buttons: library, import/export,
// preferences and the version label.
void show_toolbar_tools(LibraryWindowState& library, InterfacePreferences& preferences,
                        std::optional<ReferenceImageOverlay>& pending_reference_image, ShellRequests& shell,
                        const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  const float right = toolbar_right_edge();
  const float button = toolbar_button_pitch();
  ImGui::SameLine(right - 3.0f * button);
  const IconText database = icon_text_regular("\uE1DE");
  if (database.font != nullptr) ImGui::PushFont(database.font);
  ImGui::PushStyleColor(ImGuiCol_Text, library.library_open ? kAccentColor : kMutedColor);
  const bool database_clicked = ImGui::Button((database.text + "##database").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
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

  ImGui::SameLine(right - 4.0f * button);
  const ItemResponse interchange = add_icon_button(13, tr(localizer, "toolbar-import-export"));
  (void)show_interchange_popup(interchange, [&] { show_import_export_popup(shell, localizer); });

  ImGui::SameLine(right - 5.0f * button);
  const ItemResponse preferences_button = add_icon_button(14, tr(localizer, "toolbar-preferences"));
  (void)show_preferences_popup(
      preferences_button, [&] { show_preferences_scroll_area(preferences, pending_reference_image, shell, panel); });

  // The version label is the leftmost tool, left of the five buttons.
  const std::string version = tr_with_string(localizer, "toolbar-version", "version", build_version());
  ImGui::SameLine(right - 5.0f * button - ImGui::CalcTextSize(version.c_str()).x);
  ImGui::AlignTextToFramePadding();
  (void)muted_label(version);
}
}  // namespace

void show_toolbar_panel(UiState& ui) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 6.0f));
  framed_group("##create", [&] { show_create_primitive_buttons(ui.tools, panel_context(ui)); });
  ImGui::SameLine();
  framed_group("##scene", [&] { show_scene_create_buttons(panel_context(ui)); });
  ImGui::SameLine();
  framed_group("##grid", [&] { show_grid_button(ui.tools, ui.localizer); });
  ImGui::SameLine();
  framed_group("##subdivision", [&] { show_subdivision_group(ui.tools, panel_context(ui), ui.help.help_mode); });
  ImGui::SameLine();
  // Help mode and the timeline flip here: their follow-ups reach most of the
  // interface state. The frame's later tools see the flipped help mode.
  if (show_help_button(ui.help.help_mode, ui.localizer)) toggle_help_mode(ui, *ImGui::GetCurrentContext());
  ImGui::SameLine(toolbar_right_edge() - 2.0f * toolbar_button_pitch());
  if (show_timeline_toggle_button(ui.timeline, panel_context(ui), ui.help.help_mode)) toggle_timeline(ui);
  show_toolbar_tools(ui.library, ui.view.preferences, ui.session.pending_reference_image, ui.shell, panel_context(ui));
  ImGui::PopStyleVar();
}

}  // namespace rulka::ui
