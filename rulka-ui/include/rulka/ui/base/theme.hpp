#pragma once
// The one look of the interface: a dark theme with an amber accent, the text
// font and the two icon fonts, and the icon glyphs. Every icon is one glyph
// of the private use area (three bytes of UTF-8) drawn as text.
//
//   UiFonts fonts = add_ui_fonts(ImGui::GetIO().Fonts);
//   apply_ui_theme(*ImGui::GetCurrentContext(), fonts);   // once, at start-up
//   IconText icon = icon_text_regular(icon_glyph(32));    // undo
//   ImGui::PushFont(icon.font); ImGui::TextUnformatted(icon.text.c_str()); ImGui::PopFont();
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/ui/base/fonts.hpp"

struct ImGuiContext;
struct ImGuiStyle;
struct ImFont;

namespace rulka::ui {

// A code point of U+0800..U+FFFF (every icon glyph) as its three UTF-8
// bytes and a terminating zero.
using Utf8Glyph = std::array<char, 4>;
constexpr Utf8Glyph encode_glyph(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F)), '\0'};
}

// Accent rgb(255, 214, 51), muted rgb(151, 154, 161), panel fill rgb(27, 29, 33).
inline constexpr std::uint8_t kAccent[3] = {255, 214, 51};
inline constexpr std::uint8_t kMuted[3] = {151, 154, 161};
inline constexpr std::uint8_t kPanelFill[3] = {27, 29, 33};

inline constexpr std::size_t kCommandGlyphCount = 81;  // command ids 0..80
inline constexpr std::size_t kIconGlyphCount = 73;     // interface icon ids 0..72

// The glyph of a command id; empty for an id outside the table.
std::string_view command_icon_glyph(std::uint8_t command_id);
inline std::string_view command_icon_glyph(CommandId id) { return command_icon_glyph(static_cast<std::uint8_t>(id)); }
// The same table, for callers holding a command descriptor's id.
std::string_view mode_icon_glyph(std::uint8_t command_id);
// The glyph of an interface icon id; empty for an id outside the table.
std::string_view icon_glyph(std::uint8_t icon_id);

// A text and the font family it is drawn in. A null font draws in the
// current font (before apply_ui_theme has stored the fonts).
struct IconText {
  ImFont* font = nullptr;
  std::string text;
};
// The proportional family (text, then the outline icons).
IconText icon_text(std::string_view text);
// "phosphor-regular": the outline icon font alone.
IconText icon_text_regular(std::string_view text);
// "phosphor-fill": the filled icon font alone.
IconText icon_text_fill(std::string_view text);

// The fonts apply_ui_theme stored in the current context (empty before).
UiFonts current_ui_fonts();

// Installs the dark amber style into the context's ImGuiStyle and remembers
// `fonts` (from add_ui_fonts on the context's atlas) as its families.
void apply_ui_theme(ImGuiContext& context, const UiFonts& fonts);

}  // namespace rulka::ui
