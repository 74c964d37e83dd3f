#include "rulka/ui/base/embedded_fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "rulka/base/codec.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/fonts.hpp"
#include "rulka/ui/headless_gui.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

bool is_truetype(const EmbeddedFont& font) {
  const auto& b = font.bytes;
  return b.size() > 12 && b[0] == 0x00 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00;
}

TEST(EmbeddedFonts, AreWholeTrueTypeFilesUnderTheirDataNames) {
  EXPECT_EQ(roboto_font().name, "Roboto");
  EXPECT_EQ(dejavu_sans_font().name, "DejaVu Sans");
  EXPECT_EQ(phosphor_regular_font().name, "phosphor-icons");
  EXPECT_EQ(phosphor_fill_font().name, "phosphor-icons-fill");
  for (const EmbeddedFont& font : {roboto_font(), dejavu_sans_font(), phosphor_regular_font(), phosphor_fill_font()}) {
    EXPECT_TRUE(is_truetype(font)) << font.name;
    EXPECT_GT(font.bytes.size(), 100'000u) << font.name;
  }
}

TEST(EmbeddedFonts, IconFontsAreThePinnedReleaseByteForByte) {
  EXPECT_EQ(to_hex(sha256(phosphor_regular_font().bytes)),
            "06b91e022b7ee899a63efced879392a74f0bacbda54e4467e9f663220d173a10");
  EXPECT_EQ(to_hex(sha256(phosphor_fill_font().bytes)),
            "a53f5d2630cab5e3b7536ecb9d69d71519a2190298c22b1f8d770dd37bc2940a");
}

// U+E1DA is the box icon; U+ED6A the mirror icon, U+E08A undo.
TEST(UiFonts, MergedAtlasDrawsIconGlyphsInsideText) {
  HeadlessGui gui;
  const UiFonts& fonts = gui.fonts();
  ASSERT_NE(fonts.proportional, nullptr);
  ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
  for (ImWchar icon : {ImWchar{0xE1DA}, ImWchar{0xED6A}, ImWchar{0xE08A}}) {
    EXPECT_NE(fonts.proportional->FindGlyphNoFallback(icon), nullptr) << std::hex << icon;
    EXPECT_NE(fonts.phosphor_regular->FindGlyphNoFallback(icon), nullptr) << std::hex << icon;
    EXPECT_NE(fonts.phosphor_fill->FindGlyphNoFallback(icon), nullptr) << std::hex << icon;
  }
  // Text still comes from Roboto, not from an icon font.
  const ImFontGlyph* letter = fonts.proportional->FindGlyphNoFallback(U'A');
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(fonts.phosphor_regular->FindGlyphNoFallback(U'A'), nullptr);
  EXPECT_NE(fonts.proportional->FindGlyphNoFallback(0x00E9), nullptr);  // é

  // The icon glyph is a drawn shape, not an empty advance.
  const ImFontGlyph* box = fonts.proportional->FindGlyphNoFallback(0xE1DA);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Visible);
  EXPECT_GT(box->X1 - box->X0, 4.0f);
}

// Roboto lacks the key marks and the ballot box; without a font behind it
// they were drawn as "?" (the File menu read "Ctrl+?S").
TEST(UiFonts, EveryCharacterTheInterfaceWritesHasAGlyph) {
  HeadlessGui gui;
  const ImFont* text = gui.fonts().proportional;
  ASSERT_NE(text, nullptr);
  // Shift, Ctrl, Alt and Command marks, the ballot box and the bullet, which
  // the code writes itself.
  for (ImWchar mark :
       {ImWchar{0x21E7}, ImWchar{0x2303}, ImWchar{0x2325}, ImWchar{0x2318}, ImWchar{0x2610}, ImWchar{0x2022}}) {
    EXPECT_NE(text->FindGlyphNoFallback(mark), nullptr) << std::hex << mark;
  }
  const std::string_view messages = english_resource_text();
  const char* at = messages.data();
  const char* const end = at + messages.size();
  while (at < end) {
    unsigned int c = 0;
    at += ImTextCharFromUtf8(&c, at, end);
    if (c < 0x20) continue;
    EXPECT_NE(text->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << c;
  }
}

TEST(UiFonts, TheOutlineAndFilledIconsDiffer) {
  HeadlessGui gui;
  const ImFontGlyph* outline = gui.fonts().phosphor_regular->FindGlyphNoFallback(0xE1DA);
  const ImFontGlyph* filled = gui.fonts().phosphor_fill->FindGlyphNoFallback(0xE1DA);
  ASSERT_NE(outline, nullptr);
  ASSERT_NE(filled, nullptr);
  // Count the covered texels of each glyph in the atlas.
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  const auto coverage = [&](const ImFontGlyph& g) {
    long sum = 0;
    for (int y = static_cast<int>(g.V0 * height); y < static_cast<int>(g.V1 * height); ++y)
      for (int x = static_cast<int>(g.U0 * width); x < static_cast<int>(g.U1 * width); ++x)
        sum += pixels[y * width + x];
    return sum;
  };
  EXPECT_GT(coverage(*outline), 0);
  EXPECT_GT(coverage(*filled), coverage(*outline));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
