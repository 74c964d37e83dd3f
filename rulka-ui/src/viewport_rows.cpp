/*
 * Draws two rows of icon buttons along the bottom of the viewport: selection modes with the UV and
 * scene panel toggles, and quick edit commands. show_top_toolbar places both as borderless
 * windows, and the button functions fill them, reading UiState for what is lit or enabled and
 * passing clicks to switch_selection_mode or execute_command, or flipping the panel flags
 * directly.
 */
#include "rulka/ui/viewport_rows.hpp"

#include <imgui.h>

#include <array>
#include <tuple>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/command_dispatch.hpp"
#include "rulka/ui/theme.hpp"
#include "rulka/ui/ui_state.hpp"
#include "rulka/ui/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr ImGuiWindowFlags kRowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoBackground;

// Runs the body only if the window is visible, but calls End and PopStyleVar in either case,
// because ImGui needs both to be balanced.
template <class Body>
void row(const char* id, ImVec2 pos, ImVec2 size, Body&& body) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::Begin(id, nullptr, kRowFlags)) body();
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace

void show_selection_mode_buttons(UiState& ui) {
  // Each entry holds mode number, icon number and message id. The order is that on screen, so
  // object mode, number 0, comes fourth.
  constexpr std::array<std::tuple<std::uint8_t, std::uint8_t, const char*>, 5> kModes{{
      {1, 15, "selection-vertex"},
      {2, 16, "selection-edge"},
      {3, 17, "selection-face"},
      {0, 18, "selection-object"},
      {4, 19, "selection-paint"},
  }};
  for (const auto& [mode, icon, label] : kModes) {
    ImGui::PushID(mode);
    if (add_mode_button(icon, tr(ui.localizer, label), ui.selection_mode_mirror == mode)) {
      switch_selection_mode(ui, mode);
    }
    ImGui::PopID();
    ImGui::SameLine();
  }
  if (add_mode_button(58, tr(ui.localizer, "viewport-uv-tools"), ui.uv_tools_open)) {
    ui.uv_tools_open = !ui.uv_tools_open;
    // Opening the UV tools closes the scene panel; closing them does not bring it back.
    if (ui.uv_tools_open) ui.scene_panel_open = false;
  }
  ImGui::SameLine();
  // Lit by either mode 6 or the open panel, so switching it off below has to clear both, with
  // object mode as the fallback.
  const bool scene_selected = ui.selection_mode_mirror == 6 || ui.scene_panel_open;
  if (add_mode_button(20, tr(ui.localizer, "selection-scene"), scene_selected)) {
    if (!scene_selected) {
      ui.library_open = false;
      ui.scene_panel_open = true;
      ui.uv_tools_open = false;
    } else {
      ui.scene_panel_open = false;
      if (ui.selection_mode_mirror == 6) switch_selection_mode(ui, 0);
    }
  }
}

void show_quick_commands(UiState& ui) {
  const SelectionState& selection = ui.editor.selection;
  const bool object_mode = selection.mode == SelectionMode::object;
  const bool face_mode = selection.mode == SelectionMode::face;
  const std::size_t objects = selection.object_ids.size();
  const std::size_t faces = selection.face_ids.size();
  // Duplicate needs a selected object, and in face mode a face as well; separate needs faces on
  // exactly one object. In the other modes all three are off.
  const std::array<std::tuple<const char*, std::uint8_t, std::uint8_t, bool>, 3> kCommands{{
      {"command-duplicate", 75, 29, (object_mode || face_mode) && objects > 0 && (!face_mode || faces > 0)},
      {"command-separate", 45, 30, face_mode && objects == 1 && faces > 0},
      {"command-delete", 77, 31, (object_mode && objects > 0) || (face_mode && faces > 0)},
  }};
  for (const auto& [label, id, icon, enabled] : kCommands) {
    const IconText glyph = icon_text_regular(icon_glyph(icon));
    ImGui::BeginDisabled(!enabled && !ui.help_mode);
    // The icon font may be missing, so push and pop depend on the same test to stay paired.
    if (glyph.font != nullptr) ImGui::PushFont(glyph.font);
    const bool clicked = ImGui::Button((glyph.text + "##" + label).c_str());
    if (glyph.font != nullptr) ImGui::PopFont();
    ImGui::EndDisabled();
    const ItemResponse response = attach_hover_help_text(last_item_response(clicked), tr(ui.localizer, label));
    if (response.clicked) execute_command(ui, id);
    ImGui::SameLine();
  }
}

void show_top_toolbar(UiState& ui, const std::array<float, 4>& viewport) {
  // With the viewport's left edge at 0, this row covers 14 to 364 and the next starts at 376, a
  // gap of 12. A height of 44 placed 54 above the bottom leaves 10 below.
  row("rulka_selection_modes", ImVec2(viewport[0] + 14.0f, viewport[3] - 54.0f), ImVec2(350.0f, 44.0f),
      [&] { show_selection_mode_buttons(ui); });
  row("rulka_quick_commands", ImVec2(viewport[0] + 376.0f, viewport[3] - 54.0f), ImVec2(226.0f, 44.0f),
      [&] { show_quick_commands(ui); });
}

}  // namespace rulka::ui
