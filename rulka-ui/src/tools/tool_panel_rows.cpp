/*
 * Builds the caption, switch and right-aligned label rows. Only the switch writes to an option,
 * and it does so through a local copy.
 */
#include "tools/tool_panel_rows.hpp"

#include <algorithm>
#include <string>

namespace rulka::ui {

void caption_row(const Localizer& localizer, const char* id) { (void)muted_label(tr(localizer, id)); }

bool switch_row(const Localizer& localizer, const char* id, bool& flag, const char* hover_id) {
  // The id after the marks is hidden but hashed, so two switches with the same translated text
  // stay distinct.
  const std::string label = tr(localizer, id) + "##" + id;
  bool value = flag;
  const bool changed = add_checkbox(label.c_str(), &value);
  ItemResponse response = last_item_response(changed, changed);
  if (hover_id != nullptr) response = attach_hover_help(response, tr(localizer, hover_id));
  if (!response.changed) return false;
  flag = value;
  return true;
}

void right_label(std::string_view text) {
  const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // With the cursor at 8, 200 available and a text 30 wide, the label starts at 178. Text wider
  // than the row starts at the cursor.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
  (void)muted_label(text);
}

}  // namespace rulka::ui
