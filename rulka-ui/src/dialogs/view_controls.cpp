/*
 * Draws two rows over the viewport: read-only chips that show the tool, grid snap, gizmo and
 * transform axis, and buttons that change the view and render settings. A button writes its change
 * straight into the ViewState or RenderSettingsWire it was given, so later buttons of the same
 * frame already see it. The studio renderer and the four shading modes act as one choice: picking
 * a shading mode turns studio off, and no mode is lit while studio is on.
 */
#include "rulka/ui/dialogs/view_controls.hpp"

#include <imgui.h>

#include <cfloat>
#include <string>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"
#include "rulka/ui/dialogs/renderer_options.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// Uses a small icon button for the glyph but ignores its click, then draws the text by hand beside
// it. An empty text leaves the glyph alone with no text width after it.
void add_info_chip(std::string_view glyph, ImU32 color, const std::string& text) {
  (void)add_small_icon_button(glyph, color);
  ImGui::SameLine(0.0f, 5.0f);
  // The text at 11 px in the chip's colour.
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, text.c_str());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Centres the text in the 14 px row: a height of 11 gives an offset of 1.5 px.
  ImGui::GetWindowDrawList()->AddText(font, 11.0f, ImVec2(pos.x, pos.y + (14.0f - size.y) * 0.5f), color, text.c_str());
  ImGui::Dummy(ImVec2(size.x, 14.0f));
}

}  // namespace

void show_viewport_info_chips(const Document& document, const ToolOptions& tools, const ViewState& view,
                              const Localizer& localizer) {
  // Chips stand 9 px apart, against the 5 px between glyph and text inside a chip.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(9.0f, ImGui::GetStyle().ItemSpacing.y));
  const auto tool = static_cast<std::uint8_t>(document.active_tool);
  std::string title;
  if (const CommandDescriptor* row = find_command(tool)) {
    title = tr_or_fallback(localizer, format_action_title_key(*row), row->label);
  }
  add_info_chip(command_icon_glyph(tool), kAccentColor, title);
  ImGui::SameLine();
  add_info_chip("\uE296", kChipGrey,
                tr(localizer, "viewport-info-snap") + " 1/" + std::to_string(tools.grid_subdivisions));
  ImGui::SameLine();
  add_info_chip(view.gizmo_visible ? "\uE0A4" : "\uE224", view.gizmo_visible ? kAccentColor : kChipGrey,
                tr(localizer, view.gizmo_visible ? "viewport-gizmo-compact" : "viewport-gizmo-off-compact"));
  ImGui::SameLine();
  constexpr std::uint8_t kAxisIcons[4] = {59, 18, 60, 36};
  constexpr const char* kAxisNames[4] = {"transform-axis-world", "transform-axis-local", "transform-axis-selection",
                                         "transform-axis-view"};
  const auto axis_number = static_cast<std::size_t>(view.transform_axis);
  // An axis number outside the tables falls back to entry 0, the world axis, which is also the one
  // drawn in grey. A value of 2 picks icon 60 and the selection label in the accent colour.
  const std::size_t axis = axis_number < 4 ? axis_number : 0;
  add_info_chip(icon_glyph(kAxisIcons[axis]), axis == 0 ? kChipGrey : kAccentColor, tr(localizer, kAxisNames[axis]));
  ImGui::PopStyleVar();
}

void show_view_controls(ViewState& view, const RendererOptionsAreas& renderer, bool wrapped) {
  const Localizer& localizer = renderer.localizer;
  RenderSettingsWire& settings = renderer.settings;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f, ImGui::GetStyle().ItemSpacing.y));
  // Every call ends with SameLine, so the next item continues the row unless NewLine breaks it.
  // The icon number doubles as the ImGui id and has to differ between buttons shown together.
  const auto mode_button = [&](std::uint8_t icon, const char* label, bool selected) {
    ImGui::PushID(icon);
    const bool clicked = add_mode_button(icon, tr(localizer, label), selected);
    ImGui::PopID();
    ImGui::SameLine();
    return clicked;
  };
  // Lit in both states, since one of the two projections is in force at any time; the icon and
  // label tell which.
  if (mode_button(view.isometric_projection ? 45 : 44,
                  view.isometric_projection ? "viewport-isometric" : "viewport-perspective", true)) {
    view.isometric_projection = !view.isometric_projection;
  }
  constexpr const char* kShading[4] = {"viewport-shaded", "viewport-wireframe", "viewport-shaded-wireframe",
                                       "viewport-normals"};
  // Loop number, label, icon and enum value run in step: number 2 is icon 48, the shaded wireframe
  // label and ShadingMode 2. A reordering of the enum has to be followed in the labels.
  for (std::uint8_t number = 0; number < 4; ++number) {
    const auto mode = static_cast<ShadingMode>(number);
    const bool selected = !settings.is_studio_renderer_enabled && view.shading_mode == mode;
    if (mode_button(static_cast<std::uint8_t>(46 + number), kShading[number], selected)) {
      settings.is_studio_renderer_enabled = false;
      view.shading_mode = mode;
    }
  }
  if (mode_button(50, "viewport-textures", settings.are_textures_enabled)) {
    settings.are_textures_enabled = !settings.are_textures_enabled;
  }
  // A narrow bar puts the renderer's buttons on a second line.
  if (wrapped) ImGui::NewLine();
  // The shading mode is left as it was, so switching studio off lights the earlier mode again.
  if (mode_button(51, "viewport-studio", settings.is_studio_renderer_enabled)) {
    settings.is_studio_renderer_enabled = !settings.is_studio_renderer_enabled;
  }
  // Tested after the click above, so the effect buttons come and go in the same frame as the
  // studio switch.
  if (settings.is_studio_renderer_enabled) {
    if (mode_button(52, "viewport-environment", settings.is_environment_enabled)) {
      settings.is_environment_enabled = !settings.is_environment_enabled;
    }
    if (mode_button(53, "viewport-ambient-occlusion", settings.is_ambient_occlusion_enabled)) {
      settings.is_ambient_occlusion_enabled = !settings.is_ambient_occlusion_enabled;
    }
    if (mode_button(54, "viewport-bloom", settings.is_bloom_enabled)) {
      settings.is_bloom_enabled = !settings.is_bloom_enabled;
    }
    // Lit if either kind is on. With HDR reflections on and probes off, a click turns both off and
    // the next one turns both on; screen-space reflections go off on each click.
    const bool reflections = settings.are_hdr_reflections_enabled || settings.are_reflection_probes_enabled;
    if (mode_button(55, "viewport-reflections", reflections)) {
      settings.are_hdr_reflections_enabled = !reflections;
      settings.are_reflection_probes_enabled = !reflections;
      settings.are_screen_space_reflections_enabled = false;
    }
  }
  show_renderer_options_button(renderer);
  ImGui::SameLine();
  const bool gizmo_clicked = add_mode_button(
      57, tr(localizer, view.gizmo_visible ? "viewport-disable-gizmo" : "viewport-enable-gizmo"), view.gizmo_visible);
  if (gizmo_clicked) view.gizmo_visible = !view.gizmo_visible;
  ImGui::PopStyleVar();
}

}  // namespace rulka::ui
