#pragma once
// The pieces tool footers are drawn from: the accent button, the rounded
// footer box, the muted wrapped help text, the width fitting of a row of
// three buttons and the icon buttons of the compact layouts' stack.
#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

namespace rulka::ui {

// A button with black text on the accent fill.
bool accent_button(const std::string& label, ImVec2 size);

void wrapped_muted(const std::string& text);

// One 44-wide icon button of the sidebar stack, centred.
bool stack_button(std::string_view glyph, ImU32 tint, bool primary, bool enabled, const std::string& hover);

// The widths of a footer's three buttons in `inner` points with `spacing`
// between them: every label fits, and a button that would not fit on the
// row starts the next one. Uses the current ImGui font.
struct FooterRow {
  std::array<float, 3> widths{};
  std::array<bool, 3> wraps_before{};
};
FooterRow fit_footer_row(const std::array<std::string, 3>& labels, float inner, float spacing);

inline constexpr ImU32 kFooterBoxFill = IM_COL32(32, 34, 39, 255);

// The rounded box of a tool's own footer: fill, radius 7, 9 points inside.
// `body` gets the inner width.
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

// The glyphs of the stack's buttons.
inline constexpr const char* kStackCheck = "\uE182";
inline constexpr const char* kStackCheckCircle = "\uE184";
inline constexpr const char* kStackUndo = "\uE08A";
inline constexpr const char* kStackCross = "\uE4F6";

}  // namespace rulka::ui
