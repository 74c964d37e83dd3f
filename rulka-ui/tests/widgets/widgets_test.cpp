/*
 * Checks the widgets by drawing them in a headless GUI and inspecting the result. A typical test
 * lays one widget out through ThemedGui::in_window(), runs a frame, then reads the recorded item
 * rectangle and counts vertices of an exact colour in the draw lists. Interaction tests run a
 * frame first to learn where the widget is, then click there with the same layout. The expected
 * counts rely on ImGui emitting four vertices for each visible glyph.
 */
#include "rulka/ui/widgets/widgets.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <memory>

#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/theme.hpp"
#include "widgets/widget_probe.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::ThemedGui;

// One expected look of a selected mode button, keyed by icon id.
struct ModeButtonCase {
  std::uint8_t icon;
  float width;
  float height;
  bool stroke_when_selected;
};

TEST(ModeButton, SizeAndStrokeFollowTheIcon) {
  // The pairs 49/50 and 55/56 sit on either side of the change between the wide 40 by 36 button
  // with a stroke and the compact 30 by 28 one without.
  const ModeButtonCase cases[] = {
      {15, 40, 36, true},  {46, 40, 36, true},  {49, 40, 36, true}, {50, 30, 28, false},
      {52, 30, 28, false}, {55, 30, 28, false}, {56, 40, 36, true},
  };
  // Colours are matched with their alpha, so this stroke (66) and the fill below (41 or 36) are
  // counted apart although they share one rgb.
  const ImU32 stroke = IM_COL32(255, 214, 51, 66);
  for (const ModeButtonCase& c : cases) {
    ThemedGui probe;
    const auto layout = probe.in_window([&] { add_mode_button(c.icon, "Mode", true); });
    probe.gui.frame(layout);
    EXPECT_EQ(probe.item_size().x, c.width) << int(c.icon);
    EXPECT_EQ(probe.item_size().y, c.height) << int(c.icon);
    EXPECT_EQ(probe.vertices_with_color(stroke) > 0, c.stroke_when_selected) << int(c.icon);
    // The compact button has a slightly stronger fill: alpha 41 instead of 36.
    const ImU32 fill = IM_COL32(255, 214, 51, c.width == 30 ? 41 : 36);
    EXPECT_GT(probe.vertices_with_color(fill), 0) << int(c.icon);

    // Not selected: no fill and no stroke.
    ThemedGui idle;
    idle.gui.frame(idle.in_window([&] { add_mode_button(c.icon, "Mode", false); }));
    EXPECT_EQ(idle.vertices_with_color(stroke), 0);
    EXPECT_EQ(idle.vertices_with_color(fill), 0);
  }
}

TEST(ModeButton, TintedIconsKeepTheirTintWhenSelected) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] { add_mode_button(46, "Shaded", true); }));
  // Exactly 4 also means that nothing else on the button, such as a label, is painted in the tint.
  EXPECT_EQ(probe.vertices_with_color(IM_COL32(107, 158, 235, 255)), 4) << "one glyph quad in the tint";
  EXPECT_EQ(probe.vertices_with_color(IM_COL32(255, 214, 51, 255)), 0) << "no accent glyph";

  ThemedGui plain;
  // Icon 15 shows the untinted behaviour: accent glyph when selected, idle colour otherwise.
  plain.gui.frame(plain.in_window([&] { add_mode_button(15, "Vertex", true); }));
  EXPECT_EQ(plain.vertices_with_color(IM_COL32(255, 214, 51, 255)), 4);
  ThemedGui idle;
  idle.gui.frame(idle.in_window([&] { add_mode_button(15, "Vertex", false); }));
  EXPECT_EQ(idle.vertices_with_color(kIdleGlyphColor), 4);
}

TEST(ModeButton, TintTableHoldsTenEntriesWithOneUntinted) {
  EXPECT_EQ(mode_button_tint(46), IM_COL32(107, 158, 235, 255));
  EXPECT_EQ(mode_button_tint(54), IM_COL32(224, 138, 245, 255));
  // A false result means no tint. Icon 50 has none although 46 and 54 on either side do; 45 and 56
  // have none either.
  EXPECT_FALSE(mode_button_tint(50));
  EXPECT_FALSE(mode_button_tint(45));
  EXPECT_FALSE(mode_button_tint(56));
}

TEST(ModeButton, IconFiftyPaintsNineSquaresInsteadOfAGlyph) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] { add_mode_button(50, "Textures", false); }));
  const ImU32 colors[9] = {
      IM_COL32(56, 143, 242, 255),  IM_COL32(46, 189, 117, 255),  IM_COL32(250, 189, 61, 255),
      IM_COL32(230, 77, 56, 255),   IM_COL32(163, 107, 235, 255), IM_COL32(46, 173, 194, 255),
      IM_COL32(194, 209, 224, 255), IM_COL32(242, 148, 71, 255),  IM_COL32(61, 82, 107, 255),
  };
  // Each colour needs more than 4 vertices, which a single glyph or one plain quad could not
  // supply.
  for (ImU32 color : colors) EXPECT_GT(probe.vertices_with_color(color), 4) << std::hex << color;
  EXPECT_EQ(probe.vertices_with_color(kIdleGlyphColor), 0) << "the glyph is not drawn";
}

TEST(ModeButton, IconFiftyThreePaintsItsLampInTheGlyphColour) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] { add_mode_button(53, "Ambient occlusion", false); }));
  // Tinted rgb(128, 158, 199): five strokes and a curve, far more than one glyph quad.
  EXPECT_GT(probe.vertices_with_color(IM_COL32(128, 158, 199, 255)), 20);
}

TEST(ToggleButton, StrokeColourFollowsEnabledAndSelected) {
  struct Case {
    bool selected;
    bool enabled;
    ImU32 stroke;
  };
  const ImU32 text = IM_COL32(255, 255, 255, 255);  // the dark style's text colour
  // Being disabled wins over being selected: the {true, false} case expects the muted colour, not
  // the accent.
  for (const Case& c : {Case{false, true, text}, Case{true, true, kAccentColor}, Case{true, false, kMutedColor},
                        Case{false, false, kMutedColor}}) {
    ThemedGui probe;
    probe.gui.frame(probe.in_window([&] { add_toggle_button("Camera", c.selected, c.enabled, false); }));
    // The word "Camera" drawn as text would be 6 glyphs of 4 vertices, 24 in all, so a higher
    // count can't come from the label alone.
    EXPECT_GT(probe.vertices_with_color(c.stroke), 24) << c.selected << c.enabled;
    EXPECT_EQ(probe.item_size().x, 32.0f);
    EXPECT_EQ(probe.item_size().y, 28.0f);
  }
  ThemedGui large;
  // The last argument picks the large size, 40 by 40 instead of 32 by 28.
  large.gui.frame(large.in_window([&] { add_toggle_button("Camera", false, true, true); }));
  EXPECT_EQ(large.item_size().x, 40.0f);
  EXPECT_EQ(large.item_size().y, 40.0f);
}

TEST(IconButton, IconZeroIsTheCameraToggle) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] { add_icon_button(0, "Scene camera"); }));
  EXPECT_EQ(probe.item_size().x, 32.0f);
  EXPECT_GT(probe.vertices_with_color(IM_COL32(255, 255, 255, 255)), 24);
  ThemedGui glyph;
  // An ordinary icon such as 32 keeps the same size but is painted as one glyph, hence 4 vertices
  // against the camera's many.
  glyph.gui.frame(glyph.in_window([&] { add_icon_button(32, "Undo"); }));
  EXPECT_EQ(glyph.item_size().x, 32.0f);
  EXPECT_EQ(glyph.item_size().y, 28.0f);
  EXPECT_EQ(glyph.vertices_with_color(IM_COL32(255, 255, 255, 255)), 4);
}

// Clicks an icon toggle; returns how often it reported a click.
int click_icon_toggle(ThemedGui& probe, bool enabled, const std::shared_ptr<const HelpLabelMap>& labels,
                      bool help_mode) {
  // The layout adds to this local by reference on each frame it runs, so the result covers the
  // first frame as well as the click.
  int clicks = 0;
  const auto layout = probe.in_window([&] {
    publish_help_state(*probe.gui.context(), help_mode, labels);
    clicks += add_icon_toggle_button(7, "Subdivide", false, enabled) ? 1 : 0;
  });
  // This frame records the item rectangle. Without it item_center() would be (0, 0), outside the
  // window that starts at (20, 20), and the click would miss.
  probe.gui.frame(layout);
  probe.gui.click(probe.item_center(), layout);
  return clicks;
}

TEST(IconToggleButton, ADisabledToggleIsClickableInHelpMode) {
  // With an empty map "Subdivide" leads to no help topic, so only the enabled flag and help mode
  // decide the outcome.
  const auto no_labels = std::make_shared<const HelpLabelMap>();
  ThemedGui disabled;
  EXPECT_EQ(click_icon_toggle(disabled, false, no_labels, false), 0);
  ThemedGui enabled;
  EXPECT_EQ(click_icon_toggle(enabled, true, no_labels, false), 1);
  // A label without a topic stays an ordinary control, now enabled.
  ThemedGui help;
  EXPECT_EQ(click_icon_toggle(help, false, no_labels, true), 1);
}

TEST(IconToggleButton, AHelpTargetReportsNoClickAndRequestsItsTopic) {
  const auto labels = std::make_shared<const HelpLabelMap>(HelpLabelMap{{"Subdivide", "action-subdivide"}});
  ThemedGui probe;
  std::optional<std::string> requested;
  int clicks = 0;
  const auto layout = probe.in_window([&] {
    publish_help_state(*probe.gui.context(), true, labels);
    clicks += add_icon_toggle_button(7, "Subdivide", false, false) ? 1 : 0;
    // Stored only when a topic is present, so a later frame without a request can't erase the one
    // the click produced.
    if (auto topic = take_help_request(*probe.gui.context())) requested = topic;
  });
  probe.gui.frame(layout);
  probe.gui.click(probe.item_center(), layout);
  EXPECT_EQ(clicks, 0);
  // The toggle is passed as disabled, yet its topic is still requested: help mode has to reach
  // controls that can't be used at the moment.
  EXPECT_EQ(requested, "action-subdivide");
}

TEST(PrimaryButton, IsExactlyWidthBy44AndCutsLongLabels) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] {
    // The label is far too long for 150 points, so the exact width below shows that text doesn't
    // stretch the button.
    paint_primary_button(icon_glyph(71), std::string_view("Add a material with a very long name indeed"), kAccentColor,
                         false, true, "Add material", 150.0f);
  }));
  EXPECT_EQ(probe.item_size().x, 150.0f);
  EXPECT_EQ(probe.item_size().y, 44.0f);
  EXPECT_GT(probe.vertices_with_color(kDarkButtonFill), 0);
  EXPECT_GT(probe.vertices_with_color(kDarkButtonStroke), 0);
  EXPECT_EQ(probe.vertices_with_color(kAccentColor), 4) << "the glyph in the given colour";

  ThemedGui primary;
  primary.gui.frame(primary.in_window(
      [&] { paint_primary_button(icon_glyph(71), std::nullopt, kAccentColor, true, true, "Add material", 100.0f); }));
  // The icon glyph can account for only 4 accent vertices; the rest must come from the button's
  // fill.
  EXPECT_GT(primary.vertices_with_color(kAccentColor), 4) << "accent fill";
  EXPECT_GT(primary.vertices_with_color(kPrimaryStroke), 0);
}

// With a label the sidebar button spans the region; without one it is 44
// wide and centred, with no leading space where the region is narrower.
TEST(PrimaryButton, AddSpansTheRegionOrCentresFortyFourPoints) {
  struct Case {
    float region;
    bool label;
    float width;
    float lead;
  };
  // Without a label the lead is half the spare width: (208 - 44) / 2 = 82 and (51 - 44) / 2 = 3.5,
  // with no rounding to whole points. A region of 30 would give -7, which is held at 0, so the
  // button runs over the right edge instead of starting left of the region.
  for (const Case& c : {Case{208.0f, true, 208.0f, 0.0f}, Case{208.0f, false, 44.0f, 82.0f},
                        Case{30.0f, false, 44.0f, 0.0f}, Case{51.0f, false, 44.0f, 3.5f}}) {
    ThemedGui probe;
    float left = 0.0f;
    ImVec2 min{}, max{};
    probe.gui.frame(probe.in_window([&] {
      ImGui::BeginChild("region", ImVec2(c.region, 60.0f));
      // Taken before the button moves the cursor, so the lead is measured from where the region's
      // content starts.
      left = ImGui::GetCursorScreenPos().x;
      (void)add_primary_button(icon_glyph(64), c.label ? std::optional<std::string_view>("Full") : std::nullopt,
                               kMutedColor, false, true, "Full");
      // Read before EndChild(), which makes the child window itself the last item. For the same
      // reason the rectangle in_window() records is no use here.
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
      ImGui::EndChild();
    }));
    EXPECT_EQ(max.x - min.x, c.width) << c.region << c.label;
    EXPECT_EQ(min.x - left, c.lead) << c.region << c.label;
  }
}

// A tooltip keeps its own padding when it opens from a window that has
// none (the viewport), and from one that has a thin one (the menu bar).
TEST(Tooltip, HasItsOwnPaddingWhereverItOpens) {
  for (const ImVec2 padding : {ImVec2(0.0f, 0.0f), ImVec2(8.0f, 1.0f)}) {
    ThemedGui probe;
    // With either padding this point falls on the button, which starts at (20, 20) or (28, 21) and
    // measures 100 by 40.
    probe.gui.input.mouse_pos = ImVec2(40.0f, 40.0f);
    const auto layout = [&] {
      ImGui::SetNextWindowPos(ImVec2(20.0f, 20.0f));
      ImGui::SetNextWindowSize(ImVec2(200.0f, 100.0f));
      // Popped only after End(), so the window's padding is still on the style stack when the
      // tooltip opens and would leak into a tooltip that didn't set its own.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
      ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::Button("Handle", ImVec2(100.0f, 40.0f));
      (void)attach_hover_help_text(last_item_response(false), "Drag to extrude");
      ImGui::End();
      ImGui::PopStyleVar();
    };
    probe.gui.frame(layout);
    // ImGui finds the hovered window from the previous frame's windows, so the tooltip can appear
    // from the second frame on.
    probe.gui.frame(layout);
    // ImGui's internal name for its first tooltip window; the lookup and the window type come from
    // imgui_internal.h.
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->WindowPadding.x, 8.0f);
    EXPECT_EQ(tooltip->WindowPadding.y, 6.0f);
  }
}

// The box of a check box is filled like an idle button, not in the darker
// colour of text fields, which left it a near-invisible square.
TEST(Checkbox, TheBoxStandsOutFromThePanel) {
  ThemedGui probe;
  bool value = false;
  probe.gui.frame(probe.in_window([&] { (void)add_checkbox("Extrude Each Face", &value); }));
  const ImU32 idle = ImGui::GetColorU32(ImGuiCol_Button);
  const ImU32 field = ImGui::GetColorU32(ImGuiCol_FrameBg);
  // If the theme gave both the same colour, the two counts below would contradict each other, so
  // the test stops here.
  ASSERT_NE(idle, field);
  EXPECT_GT(probe.vertices_with_color(idle), 0);
  EXPECT_EQ(probe.vertices_with_color(field), 0);
  // The fill is close to the panel's; the square's outline stands at least
  // 3:1 against the panel (the contrast asked of controls).
  EXPECT_GT(probe.vertices_with_color(kCheckboxOutline), 0);
  // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted.
  // IM_COL32 keeps red in the lowest byte, hence the shifts.
  const auto luminance = [](ImU32 c) {
    const auto channel = [](unsigned v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel((c >> 16) & 0xFF);
  };
  const ImU32 panel = IM_COL32(kPanelFill[0], kPanelFill[1], kPanelFill[2], 255);
  // The outline is on top of the fraction, so it must be the lighter of the two; a darker one
  // would give a ratio below 1 and fail.
  EXPECT_GE((luminance(kCheckboxOutline) + 0.05) / (luminance(panel) + 0.05), 3.0);
  // And it still toggles.
  probe.gui.click(ImVec2(probe.item_min.x + 8.0f, probe.item_center().y),
                  probe.in_window([&] { (void)add_checkbox("Extrude Each Face", &value); }));
  // The click lands 8 points in from the left end of the row, at a position taken from the
  // rectangle the first frame recorded.
  EXPECT_TRUE(value);
}

TEST(SmallIconButton, IsAFourteenPixelLabel) {
  ThemedGui probe;
  probe.gui.frame(probe.in_window([&] { add_small_icon_button(icon_glyph(31), kMutedColor); }));
  EXPECT_EQ(probe.item_size().x, 14.0f);
  EXPECT_EQ(probe.item_size().y, 14.0f);
  // One glyph and nothing else in that colour.
  EXPECT_EQ(probe.vertices_with_color(kMutedColor), 4);
}

TEST(MaterialDisplayColor, ClampsRoundsAndKeepsStraightAlpha) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    ColorRgba color;
    Rgba8 expected;
  };
  // Channels scale by 255 and round: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and so 64. NaN
  // counts as 0; in red it clears that channel alone, while an alpha of 0 or NaN clears the whole
  // colour.
  const Case cases[] = {
      {{1.5f, 0.5f, -1.0f, 1.0f}, {255, 128, 0, 255}},
      {{0.2f, 0.4f, 0.6f, 0.0f}, {0, 0, 0, 0}},
      // Translucent swatches keep their channels; ImGui multiplies by alpha.
      {{1.0f, 0.5f, 0.0f, 0.5f}, {255, 128, 0, 128}},
      {{nan, inf, -inf, nan}, {0, 0, 0, 0}},
      {{nan, 0.25f, 1.0f, 1.0f}, {0, 64, 255, 255}},
  };
  for (const Case& c : cases) {
    Material material;
    material.color = c.color;
    const Rgba8 got = material_display_color(material);
    // The channels are cast to int so that a failure prints numbers, not characters.
    EXPECT_EQ(got, c.expected) << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
  }
}

TEST(IconValueText, HoldsTheGlyphAndTheValueAfterASpace) {
  ThemedGui probe;
  IconValueText text;
  ImVec2 size{};
  // Built and measured inside a frame, where ImGui has a current font; the results are kept
  // outside for the checks.
  probe.gui.frame([&] {
    text = icon_value_text(3, "24", kMutedColor);
    size = icon_value_text_size(text);
  });
  EXPECT_EQ(text.icon.text, icon_glyph(3));
  EXPECT_EQ(text.icon.font, probe.gui.fonts().phosphor_regular);
  // The gap between icon and value is a space within the text itself, so the measured size
  // includes it.
  EXPECT_EQ(text.text, " 24");
  EXPECT_GT(size.x, 16.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
