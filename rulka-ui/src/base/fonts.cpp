#include "rulka/ui/base/fonts.hpp"

#include <imgui.h>

#include <cstdio>

#include "rulka/ui/base/embedded_fonts.hpp"

namespace rulka::ui {
namespace {

// Latin, Greek and Cyrillic text, the general punctuation and currency
// signs, the arrows (the Shift mark U+21E7), the technical signs (Ctrl
// U+2303, Command U+2318, Alt U+2325), the shapes and symbols (the ballot
// box U+2610) and the white square brackets that frame a missing message
// id. Both text fonts take these ranges: a glyph a font lacks is skipped, and
// one already merged is kept, so DejaVu Sans fills only what Roboto lacks.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100,
    0x214F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x25A0, 0x26FF, 0x27E6, 0x27E7, 0,
};

// Every icon of both icon fonts sits in the private use area.
constexpr ImWchar kIconRanges[] = {0xE000, 0xF8FF, 0};

enum class FontFace { text, icons };

ImFont* add_font(ImFontAtlas& atlas, const EmbeddedFont& font, float size_pixels, FontFace face, bool merge) {
  ImFontConfig config;
  // The bytes are static program data: the atlas must neither copy nor free them.
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  if (face == FontFace::icons) {
    // Icons are drawn at whole pixels; horizontal oversampling would only
    // triple the atlas area taken by some 1500 glyphs per style.
    config.OversampleH = 1;
    config.PixelSnapH = true;
  }
  std::snprintf(config.Name, sizeof(config.Name), "%.*s, %.0fpx", static_cast<int>(font.name.size()), font.name.data(),
                static_cast<double>(size_pixels));
  // ImGui takes void* but does not write through it when it does not own the data.
  void* data = const_cast<std::uint8_t*>(font.bytes.data());
  return atlas.AddFontFromMemoryTTF(data, static_cast<int>(font.bytes.size()), size_pixels, &config,
                                    face == FontFace::icons ? kIconRanges : kTextRanges);
}

}  // namespace

UiFonts add_ui_fonts(ImFontAtlas& atlas, float size_pixels) {
  UiFonts fonts;
  fonts.proportional = add_font(atlas, roboto_font(), size_pixels, FontFace::text, false);
  add_font(atlas, dejavu_sans_font(), size_pixels, FontFace::text, true);
  add_font(atlas, phosphor_regular_font(), size_pixels, FontFace::icons, true);
  fonts.phosphor_regular = add_font(atlas, phosphor_regular_font(), size_pixels, FontFace::icons, false);
  fonts.phosphor_fill = add_font(atlas, phosphor_fill_font(), size_pixels, FontFace::icons, false);
  return fonts;
}

}  // namespace rulka::ui
