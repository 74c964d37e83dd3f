#include "rulka/ui/hud/viewport_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/panels/toolbar_popups.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr ImGuiWindowFlags kRowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoBackground;

template <class Body>
void row(const char* id, ImVec2 pos, ImVec2 size, Body&& body) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::Begin(id, nullptr, kRowFlags)) body();
  ImGui::End();
  ImGui::PopStyleVar();
}

void show_selection_mode_buttons(ViewState& view, LibraryWindowState& library, const PanelContext& panel) {
  constexpr std::array<std::tuple<std::uint8_t, std::uint8_t, const char*>, 5> kModes{{
      {1, 15, "selection-vertex"},
      {2, 16, "selection-edge"},
      {3, 17, "selection-face"},
      {0, 18, "selection-object"},
      {4, 19, "selection-paint"},
  }};
  for (const auto& [mode, icon, label] : kModes) {
    ImGui::PushID(mode);
    if (add_mode_button(icon, tr(panel.localizer, label),
                        std::to_underlying(SelectionMode{panel.document.selection.mode}) == mode)) {
      panel.requests.push(request::SwitchSelectionMode{mode});
    }
    ImGui::PopID();
    ImGui::SameLine();
  }
  if (add_mode_button(58, tr(panel.localizer, "viewport-uv-tools"), view.uv_tools_open)) {
    view.uv_tools_open = !view.uv_tools_open;
    if (view.uv_tools_open) view.scene_panel_open = false;
  }
  ImGui::SameLine();
  const bool scene_mode = panel.document.selection.mode == SelectionMode::scene;
  const bool scene_selected = scene_mode || view.scene_panel_open;
  if (add_mode_button(20, tr(panel.localizer, "selection-scene"), scene_selected)) {
    if (!scene_selected) {
      library.library_open = false;
      view.scene_panel_open = true;
      view.uv_tools_open = false;
    } else {
      view.scene_panel_open = false;
      if (scene_mode) panel.requests.push(request::SwitchSelectionMode{0});
    }
  }
}

void show_quick_commands(const PanelContext& panel) {
  const SelectionState& selection = panel.document.selection;
  const bool object_mode = selection.mode == SelectionMode::object;
  const bool face_mode = selection.mode == SelectionMode::face;
  const std::size_t objects = selection.object_ids.size();
  const std::size_t faces = selection.face_ids.size();
  const std::array<std::tuple<const char*, CommandId, std::uint8_t, bool>, 3> kCommands{{
      {"command-duplicate", CommandId::duplicate, 29,
       (object_mode || face_mode) && objects > 0 && (!face_mode || faces > 0)},
      {"command-separate", CommandId::separate, 30, face_mode && objects == 1 && faces > 0},
      {"command-delete", CommandId::delete_selection, 31, (object_mode && objects > 0) || (face_mode && faces > 0)},
  }};
  for (const auto& [label, id, icon, enabled] : kCommands) {
    const IconText glyph = icon_text_regular(icon_glyph(icon));
    // These rules have no help-mode exception: a disabled command stays so.
    ImGui::BeginDisabled(!enabled);
    if (glyph.font != nullptr) ImGui::PushFont(glyph.font);
    const bool clicked = ImGui::Button((glyph.text + "##" + label).c_str());
    if (glyph.font != nullptr) ImGui::PopFont();
    ImGui::EndDisabled();
    const ItemResponse response = attach_hover_help_text(last_item_response(clicked), tr(panel.localizer, label));
    if (response.clicked) panel.requests.push(request::RunCommand{id});
    ImGui::SameLine();
  }
}

// A glyph of the regular icon font at 17 px in `color` on an ordinary button
// drawn selected when asked; exact size when given.
ItemResponse state_glyph_button(const char* id, std::string_view code_point, ImU32 color, bool selected, ImVec2 size,
                                std::string_view hover) {
  const IconText glyph = icon_text_regular(code_point);
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  if (glyph.font != nullptr) ImGui::PushFont(glyph.font);
  ImGui::SetWindowFontScale(glyph.font != nullptr ? 17.0f / glyph.font->FontSize : 1.0f);
  const bool clicked = ImGui::Button((glyph.text + "##" + id).c_str(), size);
  ImGui::SetWindowFontScale(1.0f);
  if (glyph.font != nullptr) ImGui::PopFont();
  ImGui::PopStyleColor(selected ? 2 : 1);
  return attach_hover_help_text(last_item_response(clicked), hover);
}

ImU32 ui_text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

PrimaryStateLook axis_space_look(TransformAxisSpace axis_space) {
  switch (axis_space) {
    case TransformAxisSpace::local: return {"transform-axis-local", 18, true};
    case TransformAxisSpace::selection: return {"transform-axis-selection", 60, true};
    case TransformAxisSpace::view: return {"transform-axis-view", 36, true};
    case TransformAxisSpace::world: break;
  }
  return {"transform-axis-world", 59, false};
}

PrimaryStateLook transform_center_look(TransformCenter center) {
  switch (center) {
    case TransformCenter::origin: return {"transform-center-origin", 71, true};
    case TransformCenter::active: return {"transform-center-active", 61, true};
    case TransformCenter::selection: break;
  }
  return {"transform-center-selection", 60, false};
}

// Axis space, transform centre, Reset Transform, symmetry and visibility.
// A Reset Transform click only sets `reset_requested`; the frame then asks
// for it (request::ResetTransform).
void show_primary_state_row(ViewState& view, ToolOptions& tools, const PanelContext& panel, bool help_mode,
                            bool& reset_requested) {
  const ImVec2 square(36.0f, 32.0f);
  ImGuiContext& context = *ImGui::GetCurrentContext();

  const PrimaryStateLook axis = axis_space_look(view.transform_axis);
  const std::string axis_hover =
      tr_with_string(panel.localizer, "viewport-axis-space-help", "mode", tr(panel.localizer, axis.name_id));
  const ItemResponse axis_button =
      state_glyph_button("axis_space", icon_glyph(axis.icon_id), axis.accent ? kAccentColor : ui_text_color(),
                         axis.accent, square, axis_hover);
  (void)mark_help_target(context, axis_button, "transformAxes");
  (void)show_axis_space_popup(axis_button, [&] {
    show_transform_axis_popup(1.0f, view.transform_axis, tools.gizmo_drag, panel.requests, panel.localizer);
  });
  ImGui::SameLine();

  const PrimaryStateLook center = transform_center_look(view.transform_center);
  const std::string center_hover =
      tr_with_string(panel.localizer, "viewport-transform-center-help", "mode", tr(panel.localizer, center.name_id));
  const ItemResponse center_button =
      state_glyph_button("transform_center", icon_glyph(center.icon_id), center.accent ? kAccentColor : ui_text_color(),
                         center.accent, square, center_hover);
  (void)mark_help_target(context, center_button, "transformCenter");
  (void)show_transform_center_popup(center_button, [&] {
    show_transform_center_popup(1.0f, view.transform_center, tools.gizmo_drag, panel.requests, panel.localizer);
  });
  ImGui::SameLine();

  // No help-mode exception: without a pivot the button stays disabled.
  const bool has_pivot = has_transform_pivot(panel.document);
  ImGui::BeginDisabled(!has_pivot);
  if (add_mode_button(61, tr(panel.localizer, "viewport-reset-transform"), false) && has_pivot) reset_requested = true;
  ImGui::EndDisabled();
  ImGui::SameLine();

  const bool symmetric = !panel.document.model.symmetry.axes.empty();
  const ItemResponse symmetry_button =
      state_glyph_button("symmetry", "\uE0A0", symmetric ? kAccentColor : ui_text_color(), symmetric, square,
                         tr(panel.localizer, "viewport-symmetry"));
  (void)show_symmetry_popup(symmetry_button, [&] { show_symmetry_popup(1.0f, tools, panel, help_mode); });
  ImGui::SameLine();

  const bool hidden = has_hidden_content(panel.document);
  const bool can_hide = hidden || can_hide_selected(panel.document) || can_hide_unselected(panel.document);
  ImGui::BeginDisabled(!can_hide);
  const ItemResponse visibility_button =
      state_glyph_button("visibility", icon_glyph(hidden ? 39 : 63), hidden ? kAccentColor : ui_text_color(), hidden,
                         ImVec2(0.0f, 0.0f), tr(panel.localizer, "selection-visibility-help"));
  (void)show_face_visibility_popup(
      visibility_button, [&] { show_face_visibility_popup(1.0f, panel.document, panel.requests, panel.localizer); });
  ImGui::EndDisabled();
}
}  // namespace

BottomRowPlaces bottom_row_places(const std::array<float, 4>& viewport) {
  const float left = viewport[0];
  const float right = viewport[2];
  const float bottom = viewport[3];
  BottomRowPlaces places;
  places.modes = {left + 14.0f, bottom - 54.0f};
  places.quick = {left + 376.0f, bottom - 54.0f};
  places.primary = {right - 510.0f, bottom - 54.0f};
  places.controls = {right - 208.0f, bottom - 100.0f};
  places.top = bottom - 100.0f;
  if (places.quick[0] + kQuickRowWidth <= places.primary[0]) return places;
  // Lines of 44-point rows from the bottom up, 2 points apart. The two
  // lowest end at the selection controls box, which spans them; a row takes
  // the first line with room, the quick commands after what the line holds,
  // the transform row at the line's right end as in the fixed places.
  constexpr std::size_t kLines = 3;
  constexpr float kGap = 12.0f;
  std::array<float, kLines> next{left + 14.0f + kModesRowWidth + kGap, left + 14.0f, left + 14.0f};
  const std::array<float, kLines> end{right - 208.0f - kGap, right - 208.0f - kGap, right - 14.0f};
  const auto line_top = [&](std::size_t line) { return bottom - 54.0f - 46.0f * static_cast<float>(line); };
  const auto place = [&](float width, bool at_end) {
    std::size_t line = 0;
    while (line + 1 < kLines && next[line] + width > end[line]) ++line;
    const float x = at_end ? std::max(next[line], end[line] - width) : next[line];
    next[line] = x + width + kGap;
    places.top = std::min(places.top, line_top(line));
    return std::array<float, 2>{x, line_top(line)};
  };
  places.quick = place(kQuickRowWidth, false);
  places.primary = place(kPrimaryRowWidth, true);
  return places;
}

void show_top_toolbar(const TopToolbarAreas& areas, const std::array<float, 4>& viewport) {
  const PanelContext& panel = areas.panel;
  const BottomRowPlaces places = bottom_row_places(viewport);
  const auto at = [](const std::array<float, 2>& corner) { return ImVec2(corner[0], corner[1]); };
  row("rulka_selection_modes", at(places.modes), ImVec2(kModesRowWidth, 44.0f),
      [&] { show_selection_mode_buttons(areas.view, areas.library, panel); });
  row("rulka_quick_commands", at(places.quick), ImVec2(kQuickRowWidth, 44.0f), [&] { show_quick_commands(panel); });
  bool reset_requested = false;
  row("rulka_primary_state", at(places.primary), ImVec2(kPrimaryRowWidth, 44.0f),
      [&] { show_primary_state_row(areas.view, areas.tools, panel, areas.help_mode, reset_requested); });
  if (reset_requested) panel.requests.push(request::ResetTransform{});
  row("rulka_selection_controls", at(places.controls), ImVec2(kControlsBoxWidth, 90.0f), [&] {
    show_selection_controls(panel.document, panel.requests, areas.view.selection_tool, areas.view.selection_operation,
                            panel.localizer);
  });
}

}  // namespace rulka::ui
