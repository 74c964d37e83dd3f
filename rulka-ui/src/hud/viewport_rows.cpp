/*
 * Lays out and shows the button rows along the bottom of the viewport. show_top_toolbar measures
 * the rows from the current style and fonts, asks bottom_row_places where they fit, and opens a
 * borderless window for each row that has a place. A wide viewport gets fixed positions; otherwise
 * pack_rows stacks the rows upward and is retried with fewer of them until they fit. The page
 * buttons change view state directly, while commands and mode switches are queued in
 * panel.requests. The widths in measure_bottom_rows have to match what the show functions draw.
 */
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

// End and PopStyleVar run even when Begin returns false, because ImGui wants each Begin closed;
// just the body is skipped. The padding is pushed before Begin, which is where it is read.
template <class Body>
void row(const char* id, ImVec2 pos, ImVec2 size, Body&& body) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::Begin(id, nullptr, kRowFlags)) body();
  ImGui::End();
  ImGui::PopStyleVar();
}

// The five selection modes.
void show_mode_buttons(const PanelContext& panel) {
  constexpr std::array<std::tuple<SelectionMode, std::uint8_t, const char*>, 5> kModes{{
      {SelectionMode::vertex, 15, "selection-vertex"},
      {SelectionMode::edge, 16, "selection-edge"},
      {SelectionMode::face, 17, "selection-face"},
      {SelectionMode::object, 18, "selection-object"},
      {SelectionMode::paint, 19, "selection-paint"},
  }};
  bool first = true;
  for (const auto& [mode, icon, label] : kModes) {
    if (!first) ImGui::SameLine();
    first = false;
    ImGui::PushID(std::to_underlying(mode));
    if (add_mode_button(icon, tr(panel.localizer, label), panel.document.selection.mode == mode)) {
      panel.requests.push(request::SwitchSelectionMode{mode});
    }
    ImGui::PopID();
  }
}

// The UV tools and Scene page buttons.
void show_page_buttons(ViewState& view, LibraryWindowState& library, const PanelContext& panel) {
  if (add_mode_button(58, tr(panel.localizer, "viewport-uv-tools"), view.uv_tools_open)) {
    view.uv_tools_open = !view.uv_tools_open;
    // The UV tools and the Scene panel take turns: opening either closes the other.
    if (view.uv_tools_open) view.scene_panel_open = false;
  }
  ImGui::SameLine();
  const bool scene_mode = panel.document.selection.mode == SelectionMode::scene;
  // Scene counts as selected through the mode or through the open panel, so one click has to undo
  // both: it closes the panel and, in scene mode, goes back to object mode. Opening the panel here
  // doesn't change the mode.
  const bool scene_selected = scene_mode || view.scene_panel_open;
  if (add_mode_button(20, tr(panel.localizer, "selection-scene"), scene_selected)) {
    if (!scene_selected) {
      library.library_open = false;
      view.scene_panel_open = true;
      view.uv_tools_open = false;
    } else {
      view.scene_panel_open = false;
      if (scene_mode) panel.requests.push(request::SwitchSelectionMode{SelectionMode::object});
    }
  }
}

// Which of the row's buttons a row holds: all seven, or the five modes and
// the two page buttons apart where the view is narrow.
enum class ModeButtons : std::uint8_t { all, modes, pages };

void show_selection_mode_buttons(ViewState& view, LibraryWindowState& library, const PanelContext& panel,
                                 ModeButtons buttons) {
  if (buttons != ModeButtons::pages) show_mode_buttons(panel);
  if (buttons == ModeButtons::all) ImGui::SameLine();
  if (buttons != ModeButtons::modes) show_page_buttons(view, library, panel);
}

void show_quick_commands(const PanelContext& panel) {
  const SelectionState& selection = panel.document.selection;
  const bool object_mode = selection.mode == SelectionMode::object;
  const bool face_mode = selection.mode == SelectionMode::face;
  const std::size_t objects = selection.object_ids.size();
  const std::size_t faces = selection.face_ids.size();
  // Separate needs exactly one object, while delete in face mode looks at the faces alone. In face
  // mode with 2 objects and 3 faces, duplicate and delete are enabled and separate isn't. Outside
  // object and face mode all three are disabled.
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
    // Reads ImGui's last item, so no other item may be submitted between the button and this call.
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
  // Brings the font to 17 px: one of size 20 gets a scale of 0.85. The scale belongs to the
  // window, so it is set back to 1 after the button, or later items in the row would be drawn with
  // it.
  ImGui::SetWindowFontScale(glyph.font != nullptr ? 17.0f / glyph.font->FontSize : 1.0f);
  const bool clicked = ImGui::Button((glyph.text + "##" + id).c_str(), size);
  ImGui::SetWindowFontScale(1.0f);
  if (glyph.font != nullptr) ImGui::PopFont();
  ImGui::PopStyleColor(selected ? 2 : 1);
  return attach_hover_help_text(last_item_response(clicked), hover);
}

ImU32 ui_text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

// World is the resting look, without accent; a value outside the enum gets it too.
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
  // add_mode_button has to be the left operand: the other way round, a missing pivot would skip
  // drawing the button and shift the ones after it. The flag is never cleared here, so the caller
  // must start it at false.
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
  // Hidden content alone keeps the button enabled, since it can be shown again even when nothing
  // more can be hidden.
  const bool can_hide = hidden || can_hide_selected(panel.document) || can_hide_unselected(panel.document);
  ImGui::BeginDisabled(!can_hide);
  // The zero size lets ImGui fit this button to its glyph, unlike the fixed squares before it, so
  // its width has to be measured for the layout.
  const ItemResponse visibility_button =
      state_glyph_button("visibility", icon_glyph(hidden ? 39 : 63), hidden ? kAccentColor : ui_text_color(), hidden,
                         ImVec2(0.0f, 0.0f), tr(panel.localizer, "selection-visibility-help"));
  (void)show_face_visibility_popup(
      visibility_button, [&] { show_face_visibility_popup(1.0f, panel.document, panel.requests, panel.localizer); });
  ImGui::EndDisabled();
}
}  // namespace

namespace {

// The rows packed into lines from the bottom up, as the header says, with
// the rows named in `left_out` left out; false when a row to be shown finds
// no line.
struct RowsLeftOut {
  bool quick = false, primary = false, pages = false, controls = false, modes = false;
};

// Fills the lines from the bottom up: controls first, then modes, pages, quick and primary.
// `places` is reset on each call, so a failed try leaves nothing behind for the next one, but
// after false it holds just part of a layout. `ceiling` is the smallest y at which a row may
// start.
bool pack_rows(BottomRowPlaces& places, const std::array<float, 4>& viewport, float ceiling,
               const BottomRowWidths& widths, const RowsLeftOut& left_out) {
  const float left = viewport[0] + 14.0f;
  const float right = viewport[2] - 14.0f;
  const float bottom = viewport[3];
  constexpr std::size_t kLines = 4;
  constexpr float kGap = 12.0f;
  // y grows downward, so higher lines have smaller values: with a bottom of 800 the four lines
  // start at 746, 700, 654 and 608. A row is 44 high, which leaves 2 between lines.
  const auto line_top = [&](std::size_t line) { return bottom - 54.0f - 46.0f * static_cast<float>(line); };
  places = BottomRowPlaces{};
  places.top = bottom - 54.0f;
  // next[line] and end[line] bound the free span of each line and close in as rows are placed.
  std::array<float, kLines> next{};
  std::array<float, kLines> end{};
  next.fill(left);
  end.fill(right);
  if (!left_out.controls) {
    // Two lines high at the right end.
    const float x = right - widths.controls;
    if (x < left || line_top(1) < ceiling) return false;
    places.controls = RowPlace{{x, line_top(1)}, widths.controls, widths.controls_height, true};
    end[0] = end[1] = x - kGap;
    places.top = line_top(1);
  }
  // `fixed`: the place at a line's end the wide view gives the row, kept
  // while the line has room for it there.
  const auto place = [&](RowPlace& row, float width, bool at_end, std::optional<float> fixed) {
    for (std::size_t line = 0; line < kLines; ++line) {
      if (line_top(line) < ceiling) return false;
      if (next[line] + width > end[line]) continue;
      float x = next[line];
      // At a line's end the row goes as far right as it fits, but on the two lowest lines no
      // further right than `fixed`, and never left of next[line]. With a free span from 200 to
      // 802, a width of 300 and a fixed x of 490, it lands at min(502, 490) = 490.
      if (at_end) x = std::max(next[line], std::min(end[line] - width, line < 2 && fixed ? *fixed : end[line] - width));
      row = RowPlace{{x, line_top(line)}, width, 44.0f, true};
      // A row at the end also gives up the free space on its left, so primary, the one placed this
      // way, comes last.
      next[line] = x + width + kGap;
      places.top = std::min(places.top, line_top(line));
      return true;
    }
    return false;
  };
  if (!left_out.modes) {
    const bool together = !left_out.pages && widths.modes <= right - left;
    places.modes_only = !together;
    if (!place(places.modes, together ? widths.modes : widths.mode_buttons, false, std::nullopt)) return false;
    if (!together && !left_out.pages && !place(places.pages, widths.pages, false, std::nullopt)) return false;
  }
  if (!left_out.quick && !place(places.quick, widths.quick, false, std::nullopt)) return false;
  if (!left_out.primary && !place(places.primary, widths.primary, true, viewport[2] - 510.0f)) return false;
  return true;
}

}  // namespace

// Has to run with the style and font the rows are drawn with. With an item gap of 8, seven buttons
// take 7 * 40 + 6 * 8 = 328, five take 232 and two take 88; the controls take 4 * 40 + 3 * 4 = 172
// whatever the gap.
BottomRowWidths measure_bottom_rows() {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  constexpr float kMode = 40.0f;  // add_mode_button
  BottomRowWidths widths;
  widths.modes = 7.0f * kMode + 6.0f * gap;
  widths.mode_buttons = 5.0f * kMode + 4.0f * gap;
  widths.pages = 2.0f * kMode + gap;
  widths.quick = 2.0f * gap;
  for (const std::uint8_t icon : {std::uint8_t{29}, std::uint8_t{30}, std::uint8_t{31}}) {
    widths.quick += glyph_button_width(icon_glyph(icon));
  }
  // The visibility button's glyph is drawn at 17 points, either of its two.
  const float visibility =
      std::max(glyph_button_width(icon_glyph(39), 17.0f), glyph_button_width(icon_glyph(63), 17.0f));
  // Three squares, the reset button, four gaps and the visibility button. Taking the wider of its
  // two glyphs keeps the row's place from changing when the icon switches.
  widths.primary = 3.0f * 36.0f + kMode + 4.0f * gap + visibility;
  // Four buttons 4 apart, on two lines.
  widths.controls = 4.0f * kMode + 3.0f * 4.0f;
  widths.controls_height = 2.0f * 36.0f + ImGui::GetStyle().ItemSpacing.y;
  return widths;
}

// Tries the fixed wide layout first and packs the rows when that doesn't fit. The wide layout
// needs quick to end before primary begins, so a width of at least 376 + 510 = 886 plus
// kQuickRowWidth, and the top of the controls must not be above `ceiling`.
BottomRowPlaces bottom_row_places(const std::array<float, 4>& viewport, float ceiling, const BottomRowWidths& widths) {
  const float left = viewport[0];
  const float right = viewport[2];
  const float bottom = viewport[3];
  BottomRowPlaces places;
  places.modes = RowPlace{{left + 14.0f, bottom - 54.0f}, kModesRowWidth, 44.0f, true};
  places.quick = RowPlace{{left + 376.0f, bottom - 54.0f}, kQuickRowWidth, 44.0f, true};
  places.primary = RowPlace{{right - 510.0f, bottom - 54.0f}, kPrimaryRowWidth, 44.0f, true};
  places.controls = RowPlace{{right - 208.0f, bottom - 100.0f}, kControlsBoxWidth, 90.0f, true};
  places.top = bottom - 100.0f;
  if (places.quick.corner[0] + kQuickRowWidth <= places.primary.corner[0] && places.top >= ceiling) return places;
  // What goes first where the lines run out, as the header says.
  RowsLeftOut left_out;
  std::array<bool RowsLeftOut::*, 5> kOrder{&RowsLeftOut::quick, &RowsLeftOut::primary, &RowsLeftOut::pages,
                                            &RowsLeftOut::controls, &RowsLeftOut::modes};
  // The flags add up: the tries leave out nothing, then quick, then primary as well, then pages,
  // then the controls, so the last try in the loop places the modes alone.
  for (bool RowsLeftOut::*row : kOrder) {
    if (pack_rows(places, viewport, ceiling, widths, left_out)) return places;
    left_out.*row = true;
  }
  (void)pack_rows(places, viewport, ceiling, widths, left_out);
  // Reached when even the modes found no line, with all five rows left out.
  return places;
}

void show_top_toolbar(const TopToolbarAreas& areas, const std::array<float, 4>& viewport, float ceiling) {
  const PanelContext& panel = areas.panel;
  const BottomRowPlaces places = bottom_row_places(viewport, ceiling, measure_bottom_rows());
  const auto shown_row = [](const char* id, const RowPlace& place, auto&& body) {
    if (place.shown) row(id, ImVec2(place.corner[0], place.corner[1]), ImVec2(place.width, place.height), body);
  };
  // When the pages have a row of their own, or none at all, the first row must not draw them.
  const ModeButtons buttons = places.modes_only ? ModeButtons::modes : ModeButtons::all;
  shown_row("rulka_selection_modes", places.modes,
            [&] { show_selection_mode_buttons(areas.view, areas.library, panel, buttons); });
  shown_row("rulka_selection_pages", places.pages,
            [&] { show_selection_mode_buttons(areas.view, areas.library, panel, ModeButtons::pages); });
  shown_row("rulka_quick_commands", places.quick, [&] { show_quick_commands(panel); });
  bool reset_requested = false;
  shown_row("rulka_primary_state", places.primary,
            [&] { show_primary_state_row(areas.view, areas.tools, panel, areas.help_mode, reset_requested); });
  // Queued once the row's window is closed; if the row had no place, the flag is still false.
  if (reset_requested) panel.requests.push(request::ResetTransform{});
  shown_row("rulka_selection_controls", places.controls, [&] {
    show_selection_controls(panel.document, panel.requests, areas.view.selection_tool, areas.view.selection_operation,
                            panel.localizer);
  });
}

}  // namespace rulka::ui
