/*
 * Checks the icon glyph lookups, the embedded icon fonts and the installed ImGui theme. The glyph
 * tests sweep ids through the lookups and decode results with code_point(), so the tables, their
 * last ids (80 and 72) and the fonts have to change together. Tests that need fonts or a style
 * build their own testing::ThemedGui, whose constructor applies the theme; the pure lookups run
 * without a GUI.
 */
#include "rulka/ui/base/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>
#include <string>

#include "rulka/core/command/command_table.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "widgets/widget_probe.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The code point of a three-byte UTF-8 glyph.
char32_t code_point(std::string_view glyph) {
  // An empty or wrongly sized glyph becomes 0, which fails both the private-use range check and
  // present().
  if (glyph.size() != 3) return 0;
  const auto b = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(glyph[i])); };
  // The lead byte gives 4 bits and the other two 6 each: EE 82 A4 becomes 0xE000 | 0x80 | 0x24 =
  // 0xE0A4.
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

TEST(Glyphs, TheTwoTablesHold88DistinctPrivateUseGlyphs) {
  std::set<std::string> distinct;
  for (int id = 0; id <= 80; ++id) distinct.emplace(command_icon_glyph(static_cast<std::uint8_t>(id)));
  for (int id = 0; id <= 72; ++id) distinct.emplace(icon_glyph(static_cast<std::uint8_t>(id)));
  // The loops make 81 + 73 = 154 lookups, so 66 of them repeat a glyph already in the set. Adding
  // an icon with a new glyph changes this total.
  EXPECT_EQ(distinct.size(), 88u);
  for (const std::string& glyph : distinct) {
    const char32_t c = code_point(glyph);
    EXPECT_GE(c, 0xE000u);
    EXPECT_LE(c, 0xF8FFu);
  }
}

TEST(Glyphs, CommandAndModeLookupsAgreeAndEveryByteIsSafe) {
  // Walks the full uint8 range, so ids past the end must give an empty view.
  for (int id = 0; id < 256; ++id) {
    const auto byte = static_cast<std::uint8_t>(id);
    EXPECT_EQ(command_icon_glyph(byte), mode_icon_glyph(byte)) << id;
    EXPECT_EQ(command_icon_glyph(byte).empty(), id > 80) << id;
    // Icon ids above 72 used to read past the combined table.
    EXPECT_EQ(icon_glyph(byte).empty(), id > 72) << id;
  }
  // Fixed ids pin the order of the tables, which the sweep above can't notice: swapping two
  // entries would still leave each id with a glyph.
  EXPECT_EQ(code_point(command_icon_glyph(33)), 0xE6D0u) << "smartPoly has a glyph";
  EXPECT_EQ(code_point(icon_glyph(32)), 0xE08Au);
  EXPECT_EQ(code_point(icon_glyph(72)), 0xE32Au);
  EXPECT_EQ(code_point(command_icon_glyph(80)), 0xE094u);
  EXPECT_EQ(code_point(command_icon_glyph(0)), 0xE0A4u);
}

TEST(Glyphs, EveryCommandOfTheTableHasAGlyph) {
  for (const CommandDescriptor& descriptor : command_table()) {
    EXPECT_FALSE(command_icon_glyph(static_cast<std::uint8_t>(descriptor.id)).empty());
  }
}

TEST(Glyphs, EveryGlyphIsInTheEmbeddedIconFonts) {
  testing::ThemedGui probe;
  probe.gui.frame([] {});
  const UiFonts& fonts = probe.gui.fonts();
  const auto present = [](ImFont* font, std::string_view glyph) {
    const char32_t c = code_point(glyph);
    // The NoFallback lookup returns null for a missing glyph; plain FindGlyph would hand back the
    // fallback glyph and hide the gap.
    return c != 0 && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  };
  for (int id = 0; id <= 80; ++id) {
    EXPECT_TRUE(present(fonts.phosphor_regular, command_icon_glyph(static_cast<std::uint8_t>(id)))) << id;
  }
  for (int id = 0; id <= 72; ++id) {
    EXPECT_TRUE(present(fonts.phosphor_regular, icon_glyph(static_cast<std::uint8_t>(id)))) << id;
    // Icons drawn inside ordinary text come from the proportional face.
    EXPECT_TRUE(present(fonts.proportional, icon_glyph(static_cast<std::uint8_t>(id)))) << id;
  }
  EXPECT_TRUE(present(fonts.phosphor_fill, icon_glyph(46)));
  for (const char* topic : {"timeline-deleteKeys", "timeline-interpolation", "timeline-moveSelectedKeys",
                            "timeline-channelBehavior", "timeline-keyFrame", "timeline-autoKey", "x"}) {
    EXPECT_TRUE(present(fonts.phosphor_regular, help_topic_icon(topic))) << topic;
  }
}

TEST(Theme, InstallsTheDarkAmberStyleAndTheFontFamilies) {
  testing::ThemedGui probe;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Adding 0.5 before truncating undoes the float round trip, so 27 / 255 reads back as 27 even if
  // the product lands just below it.
  const auto byte = [](float x) { return static_cast<int>(x * 255.0f + 0.5f); };
  EXPECT_EQ(byte(style.Colors[ImGuiCol_WindowBg].x), 27);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_WindowBg].y), 29);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_WindowBg].z), 33);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_FrameBg].x), 17);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_TextSelectedBg].x), 92);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_ButtonHovered].x), 54);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_ButtonActive].x), 76);
  EXPECT_EQ(byte(style.Colors[ImGuiCol_CheckMark].y), 214);
  EXPECT_EQ(style.ItemSpacing.x, 6.0f);
  EXPECT_EQ(style.ItemSpacing.y, 6.0f);
  EXPECT_EQ(style.FramePadding.x, 9.0f);
  EXPECT_EQ(style.FramePadding.y, 6.0f);
  EXPECT_EQ(style.FrameRounding, 7.0f);

  probe.gui.frame([] {});
  // Fonts are compared by pointer: the same text must come back tied to a different face from each
  // helper.
  EXPECT_EQ(icon_text_regular("x").font, probe.gui.fonts().phosphor_regular);
  EXPECT_EQ(icon_text_fill("x").font, probe.gui.fonts().phosphor_fill);
  EXPECT_EQ(icon_text("x").font, probe.gui.fonts().proportional);
  EXPECT_EQ(icon_text_regular("abc").text, "abc");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
