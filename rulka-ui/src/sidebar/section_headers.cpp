/*
 * Draws sidebar section title rows, each a caption on the left and one icon button at the right
 * end. The show functions translate the title and hand header_row two callables, and it fixes the
 * geometry and calls them in order, caption first. The button functions draw the icon and, on a
 * click, write the new choice straight into ViewState, so code that runs later in the same frame
 * already sees it.
 */
#include "rulka/ui/sidebar/section_headers.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace {

constexpr float kHeaderButtonWidth = 32.0f;
constexpr float kHeaderButtonHeight = 28.0f;
constexpr float kOutlinerCaptionSize = 11.0f;
constexpr float kActionsCaptionSize = 14.0f;

// A caption of `size` px in `color`, as an item of its own size.
void header_caption(std::string_view text, float size, ImU32 color) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Dummy reserves the caption's space and advances the cursor, so the position has to be read
  // before it. The draw-list text below moves no cursor by itself.
  ImGui::Dummy(extent);
  ImGui::GetWindowDrawList()->AddText(font, size, at, color, text.data(), text.data() + text.size());
}

// One row: the caption, then the button at the right end. The row is as
// high as the taller of the two, and each sits centred in it.
template <class Caption, class Button>
void header_row(float caption_height, Caption&& caption, Button&& button) {
  const float row = std::max(kHeaderButtonHeight, caption_height);
  // Kept because the caption moves the cursor, while both vertical offsets count from the row's
  // top. A 14 px caption gives a row of 28, so the caption starts 7 px down and the button at 0.
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(start.x, start.y + (row - caption_height) * 0.5f));
  caption();
  // Zero spacing leaves the cursor at the caption's right edge, which the clamp below reads.
  ImGui::SameLine(0.0f, 0.0f);
  const float right = ImGui::GetContentRegionMax().x - kHeaderButtonWidth;
  // In a narrow panel the button moves right instead of covering the caption: with a right limit
  // of 200 it would start at 168, but a caption ending at 180 puts it at 180.
  ImGui::SetCursorPos(ImVec2(std::max(right, ImGui::GetCursorPosX()), start.y + (row - kHeaderButtonHeight) * 0.5f));
  // The row ends below the button, the taller item.
  (void)button();
}

}  // namespace

const char* action_layout_name_id(ActionLayout layout) {
  switch (layout) {
    case ActionLayout::names: return "actions-display-names";
    case ActionLayout::icons: return "actions-display-icons";
    case ActionLayout::full: break;
  }
  return "actions-display-full";
}

std::uint8_t action_layout_icon(ActionLayout layout) {
  // The enumerator's value is the offset into the icon numbers, so reordering ActionLayout changes
  // which icon each layout gets.
  return static_cast<std::uint8_t>(64 + static_cast<std::uint8_t>(layout));
}

ActionLayout next_action_layout(ActionLayout layout) {
  switch (layout) {
    case ActionLayout::full: return ActionLayout::names;
    case ActionLayout::names: return ActionLayout::icons;
    case ActionLayout::icons: break;
  }
  return ActionLayout::full;
}

ItemResponse add_action_layout_button(ViewState& view, const Localizer& localizer) {
  // Icon and text show the layout a click leads to, not the current one. Repeated clicks go from
  // full to names to icons and back to full.
  const ActionLayout next = next_action_layout(view.preferences.action_layout);
  ImGui::PushID("actions-layout");
  const ItemResponse response = add_icon_button(action_layout_icon(next), tr(localizer, action_layout_name_id(next)));
  ImGui::PopID();
  if (response.clicked) view.preferences.action_layout = next;
  return response;
}

void show_actions_section_header(ViewState& view, const Localizer& localizer) {
  const std::string title = tr(localizer, "actions-title");
  header_row(
      kActionsCaptionSize, [&] { header_caption(title, kActionsCaptionSize, ImGui::GetColorU32(ImGuiCol_Text)); },
      [&] { return add_action_layout_button(view, localizer); });
}

ItemResponse add_outliner_sort_button(ViewState& view, const Localizer& localizer) {
  ImGui::PushID("outliner-sort");
  const ItemResponse response = add_icon_button(34, tr(localizer, "scene-sort"));
  ImGui::PopID();
  if (response.clicked) view.outliner_sorted_by_name = !view.outliner_sorted_by_name;
  return response;
}

void show_outliner_header(ViewState& view, const Localizer& localizer) {
  const std::string caption = tr(localizer, "scene-outliner");
  header_row(
      kOutlinerCaptionSize, [&] { header_caption(caption, kOutlinerCaptionSize, kMutedColor); },
      [&] { return add_outliner_sort_button(view, localizer); });
}

ItemResponse add_paint_hide_details_button(ViewState& view, const Localizer& localizer) {
  ImGui::PushID("paint-hide-details");
  const ItemResponse response = add_icon_button(68, tr(localizer, "paint-hide-details"));
  ImGui::PopID();
  if (response.clicked) view.paint_panel_shown = false;
  return response;
}

void show_paint_section_header(ViewState& view, const Localizer& localizer) {
  const std::string title = tr(localizer, "paint-title");
  header_row(
      ImGui::GetTextLineHeight(), [&] { ImGui::TextUnformatted(title.data(), title.data() + title.size()); },
      [&] { return add_paint_hide_details_button(view, localizer); });
}

}  // namespace rulka::ui
