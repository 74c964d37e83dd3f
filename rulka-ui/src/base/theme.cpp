/*
 * Supplies icon glyphs as UTF-8 views and applies the colours, spacing and fonts of the UI to an
 * ImGui context. The glyph lookups read one table encoded at compile time and return an empty view
 * for an id out of range. apply_ui_theme stores the fonts in the context's GuiMemory, and the
 * icon_text functions read them back through current_ui_fonts, so the theme has to be applied
 * before they can pick up those fonts.
 */
#include "rulka/ui/base/theme.hpp"

#include <imgui.h>

#include <array>

#include "base/gui_memory.hpp"

namespace rulka::ui {
namespace {

// The two glyph tables form one array: command glyphs first, then interface
// icons, so an icon id reads entry 81 + id. Several ids share a glyph; 88 are
// distinct.
constexpr char32_t kGlyphCodePoints[kCommandGlyphCount + kIconGlyphCount] = {
    // Commands 0..80, by command id.
    // clang-format off
    0xE0A4, 0xE098, 0xE1D0, 0xE094, 0xE464, 0xE532, 0xE6DE, 0xE602, 0xE098, 0xE1CA, 0xE45E, 0xE598,
    0xE636, 0xE602, 0xEAE0, 0xE296, 0xE190, 0xE5AA, 0xE6B8, 0xEAE0, 0xE2E2, 0xE2E2, 0xE69A, 0xE408,
    0xE464, 0xE69A, 0xE69A, 0xE310, 0xE30E, 0xE224, 0xE220, 0xE2E2, 0xE2E2, 0xE6D0, 0xE6D0, 0xEA68,
    0xEAE0, 0xE098, 0xE6D0, 0xE036, 0xE036, 0xE2E2, 0xEC54, 0xE6D0, 0xEC54, 0xEAE0, 0xE2E2, 0xED6A,
    0xED6A, 0xED6A, 0xED6A, 0xED6A, 0xED6A, 0xED6A, 0xED6A, 0xED6A, 0xE466, 0xE392, 0xE21E, 0xE21E,
    0xE21E, 0xE094, 0xED6A, 0xED6A, 0xE21E, 0xE626, 0xE1CA, 0xE196, 0xE1D0, 0xEBD4, 0xE1DA, 0xE8FC,
    0xEE66, 0xE700, 0xE602, 0xE1CA, 0xE1CA, 0xE4A6, 0xE094, 0xE094, 0xE094,
    // clang-format on
    // Interface icons 0..72.
    // clang-format off
    0xE10E, 0xE2DC, 0xE1DA, 0xE8FC, 0xEE66, 0xE700, 0xE602, 0xE296, 0xE190, 0xE434, 0xE3E8, 0xE792,
    0xE1DE, 0xEAF0, 0xE270, 0xECE0, 0xE6D2, 0xE462, 0xE1DA, 0xE6F0, 0xE464, 0xE7C8, 0xEC92, 0xEDC6,
    0xE3F2, 0xED4C, 0xED4A, 0xE186, 0xE4F6, 0xE1CA, 0xEAE0, 0xE4A6, 0xE08A, 0xE08C, 0xE208, 0xE2FA,
    0xE1D6, 0xE2C2, 0xE220, 0xE224, 0xE3AE, 0xE24A, 0xE186, 0xE45E, 0xE626, 0xE1DA, 0xE1DA, 0xE464,
    0xE1DA, 0xE092, 0xEC8C, 0xEC7C, 0xE472, 0xE5B6, 0xE6A2, 0xE1EC, 0xE432, 0xE0A4, 0xEC8C, 0xE288,
    0xE1D8, 0xE47C, 0xE0A0, 0xE220, 0xE2F2, 0xE484, 0xE296, 0xE568, 0xEC24, 0xE136, 0xE13A, 0xE3D4,
    // clang-format on
    0xE32A,
};

// Encoded once at compile time into static storage, so the views glyph_at returns stay valid for
// the whole run.
constexpr auto kGlyphs = [] {
  std::array<Utf8Glyph, std::size(kGlyphCodePoints)> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = encode_glyph(kGlyphCodePoints[i]);
  return glyphs;
}();

// The fixed length 3 holds because every table entry lies between U+0800 and U+FFFF, which UTF-8
// writes in three bytes: 0xE0A4 becomes EE 82 A4. The caller must have checked the index.
std::string_view glyph_at(std::size_t index) { return std::string_view(kGlyphs[index].data(), 3); }

// Maps 0..255 channels to ImGui's 0..1 floats with full alpha, so 51 becomes 0.2.
ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

}  // namespace

std::string_view command_icon_glyph(std::uint8_t command_id) {
  if (command_id >= kCommandGlyphCount) return {};
  return glyph_at(command_id);
}

std::string_view mode_icon_glyph(std::uint8_t command_id) { return command_icon_glyph(command_id); }

std::string_view icon_glyph(std::uint8_t icon_id) {
  // Ids above 72 would read past the combined table.
  if (icon_id >= kIconGlyphCount) return {};
  return glyph_at(kCommandGlyphCount + icon_id);
}

UiFonts current_ui_fonts() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  // Without a current context, or before fonts were stored for it, the result is a default
  // UiFonts.
  if (context == nullptr) return {};
  const internal::GuiMemory* memory = internal::find_gui_memory(*context);
  return memory != nullptr && memory->fonts ? *memory->fonts : UiFonts{};
}

// The font is picked from the context current at the time of the call, and the text is copied, so
// the argument need not outlive the result.
IconText icon_text(std::string_view text) { return IconText{current_ui_fonts().proportional, std::string(text)}; }

IconText icon_text_regular(std::string_view text) {
  return IconText{current_ui_fonts().phosphor_regular, std::string(text)};
}

IconText icon_text_fill(std::string_view text) { return IconText{current_ui_fonts().phosphor_fill, std::string(text)}; }

namespace {
// The style values alone.
void apply_ui_style(ImGuiStyle& style) {
  // Fills every colour first; the assignments below then replace some of them, so calling it later
  // would undo them.
  ImGui::StyleColorsDark(&style);
  ImVec4* colors = style.Colors;
  const ImVec4 accent = rgb(kAccent[0], kAccent[1], kAccent[2]);
  const ImVec4 panel = rgb(kPanelFill[0], kPanelFill[1], kPanelFill[2]);
  const ImVec4 extreme = rgb(17, 19, 22);
  const ImVec4 selection = rgb(92, 78, 24);
  const ImVec4 hovered = rgb(54, 56, 62);
  const ImVec4 active = rgb(76, 65, 24);
  const ImVec4 idle = rgb(60, 60, 60);

  colors[ImGuiCol_WindowBg] = panel;
  colors[ImGuiCol_PopupBg] = panel;
  colors[ImGuiCol_MenuBarBg] = panel;
  colors[ImGuiCol_FrameBg] = extreme;
  colors[ImGuiCol_FrameBgHovered] = hovered;
  colors[ImGuiCol_FrameBgActive] = active;
  colors[ImGuiCol_Button] = idle;
  colors[ImGuiCol_ButtonHovered] = hovered;
  colors[ImGuiCol_ButtonActive] = active;
  colors[ImGuiCol_Header] = selection;
  colors[ImGuiCol_HeaderHovered] = hovered;
  colors[ImGuiCol_HeaderActive] = active;
  colors[ImGuiCol_TextSelectedBg] = selection;
  colors[ImGuiCol_CheckMark] = accent;
  colors[ImGuiCol_SliderGrab] = accent;
  colors[ImGuiCol_SliderGrabActive] = accent;
  colors[ImGuiCol_NavHighlight] = accent;
  colors[ImGuiCol_Tab] = idle;
  colors[ImGuiCol_TabHovered] = hovered;
  colors[ImGuiCol_TabActive] = selection;
  colors[ImGuiCol_TitleBgActive] = extreme;
  colors[ImGuiCol_SeparatorActive] = accent;
  colors[ImGuiCol_ResizeGripActive] = accent;

  // Selection stroke and the active foreground stroke: 1.0 and 1.5 wide.
  style.FrameBorderSize = 0.0f;
  style.FrameRounding = 7.0f;
  style.GrabRounding = 7.0f;
  style.ItemSpacing = ImVec2(6.0f, 6.0f);
  style.FramePadding = ImVec2(9.0f, 6.0f);
}
}  // namespace

void apply_ui_theme(ImGuiContext& context, const UiFonts& fonts) {
  // GetStyle and GetIO act on the current context, so the target is made current for the edits and
  // the caller's context is put back at the end.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  apply_ui_style(ImGui::GetStyle());
  // A null proportional font leaves ImGui's default font setting as it was.
  if (fonts.proportional != nullptr) ImGui::GetIO().FontDefault = fonts.proportional;
  internal::gui_memory(context).fonts = fonts;
  ImGui::SetCurrentContext(previous);
}

}  // namespace rulka::ui
