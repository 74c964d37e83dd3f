#include "rulka/ui/widgets/popups.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/widget_probe.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(EaseOutQuad, FastFirstSlowLast) {
  EXPECT_EQ(ease_out_quad(0.0f), 0.0f);
  EXPECT_EQ(ease_out_quad(0.5f), 0.75f);
  EXPECT_EQ(ease_out_quad(1.0f), 1.0f);
}

TEST(PopupFade, ReachesThreeQuartersAfterSixHundredthsOfASecond) {
  PopupFade fade;
  EXPECT_EQ(step_popup_fade(fade, 10.0, true, true), 0.0f);
  EXPECT_FLOAT_EQ(step_popup_fade(fade, 10.06, true, true), 0.75f);
  EXPECT_EQ(step_popup_fade(fade, 10.12, true, true), 1.0f);
  // Closing runs back from where it is; reopening starts from there.
  EXPECT_FLOAT_EQ(step_popup_fade(fade, 10.18, false, true), 0.75f);
  EXPECT_FLOAT_EQ(step_popup_fade(fade, 10.21, true, true), ease_out_quad(0.75f));
}

TEST(PopupFade, WithAnimationsOffItIsAtItsTargetAtOnce) {
  PopupFade fade;
  EXPECT_EQ(step_popup_fade(fade, 1.0, true, false), 1.0f);
  EXPECT_EQ(step_popup_fade(fade, 1.0, false, false), 0.0f);
}

// A button that opens the preferences popup; records what the contents saw.
struct PopupProbe {
  testing::ThemedGui probe;
  bool help_mode = false;
  std::optional<bool> animations;
  int contents_runs = 0;
  float contents_alpha = -1.0f;
  bool returned = false;
  ImVec2 button_center{};

  std::function<void()> layout() {
    return probe.in_window([this] {
      ImGuiContext& context = *ImGui::GetCurrentContext();
      publish_help_state(context, help_mode, std::make_shared<const HelpLabelMap>());
      if (animations) store_animations_enabled(context, *animations);
      const bool clicked = ImGui::Button("Preferences", ImVec2(100.0f, 30.0f));
      const ItemResponse button = last_item_response(clicked);
      button_center = ImVec2((button.min_x + button.max_x) * 0.5f, (button.min_y + button.max_y) * 0.5f);
      returned = show_preferences_popup(button, [&] {
                   ++contents_runs;
                   contents_alpha = ImGui::GetStyle().Alpha;
                   ImGui::TextUnformatted("contents");
                   return 7;
                 }).has_value();
    });
  }
};

TEST(AnimatedPopup, OpensOnClickAndClosesOnTheSecondClick) {
  PopupProbe p;
  p.animations = false;
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  EXPECT_FALSE(p.returned);
  p.probe.gui.click(p.button_center, layout);
  EXPECT_TRUE(p.returned);
  EXPECT_EQ(p.contents_alpha, 1.0f) << "with animations off the contents are opaque at once";
  p.probe.gui.frame(layout);
  EXPECT_TRUE(p.returned);
  p.probe.gui.click(p.button_center, layout);
  p.probe.gui.frame(layout);
  EXPECT_FALSE(p.returned);
}

TEST(AnimatedPopup, AClickOutsideClosesIt) {
  PopupProbe p;
  p.animations = false;
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  p.probe.gui.click(p.button_center, layout);
  ASSERT_TRUE(p.returned);
  p.probe.gui.click(ImVec2(1000.0f, 800.0f), layout);
  p.probe.gui.frame(layout);
  EXPECT_FALSE(p.returned);
}

TEST(AnimatedPopup, ContentsFadeInWhenAnimationsAreOnOrNeverStored) {
  PopupProbe p;  // nothing stored: animated
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  p.probe.gui.click(p.button_center, layout);
  EXPECT_LT(p.contents_alpha, 0.5f);
  for (int i = 0; i < 3; ++i) p.probe.gui.frame(layout);
  const float t = 4.0f * HeadlessGui::kFrameSeconds / 0.12f;  // the opening frame stepped too
  EXPECT_NEAR(p.contents_alpha, ease_out_quad(t), 1e-3f);
  for (int i = 0; i < 10; ++i) p.probe.gui.frame(layout);
  EXPECT_EQ(p.contents_alpha, 1.0f);
}

TEST(AnimatedPopup, AClickInsideLeavesItOpenAndAnotherPopupsButtonClosesIt) {
  testing::ThemedGui probe;
  store_animations_enabled(*probe.gui.context(), false);
  bool switch_value = false;
  ImVec2 switch_center{};
  ImVec2 first_center{};
  ImVec2 second_center{};
  bool first_open = false;
  bool second_open = false;
  const auto layout = probe.in_window([&] {
    const auto button = [](const char* label, ImVec2& center) {
      const bool clicked = ImGui::Button(label, ImVec2(90.0f, 30.0f));
      const ItemResponse response = last_item_response(clicked);
      center = ImVec2((response.min_x + response.max_x) * 0.5f, (response.min_y + response.max_y) * 0.5f);
      return response;
    };
    const ItemResponse first = button("Symmetry", first_center);
    first_open = show_symmetry_popup(first, [&] {
                   ImGui::Checkbox("Switch", &switch_value);
                   switch_center = ImGui::GetItemRectMin();
                   switch_center.x += 8.0f;
                   switch_center.y += 8.0f;
                 }).has_value();
    ImGui::SameLine(200.0f);
    const ItemResponse second = button("Visibility", second_center);
    second_open = show_face_visibility_popup(second, [] { ImGui::TextUnformatted("rows"); }).has_value();
  });
  probe.gui.frame(layout);
  probe.gui.click(first_center, layout);
  ASSERT_TRUE(first_open);
  probe.gui.frame(layout);
  probe.gui.click(switch_center, layout);
  probe.gui.frame(layout);
  EXPECT_TRUE(switch_value);
  EXPECT_TRUE(first_open) << "a click inside leaves it open";
  // The click lies outside the open popup: it closes it, and like any click
  // outside an ImGui popup it reaches nothing behind it.
  probe.gui.click(second_center, layout);
  probe.gui.frame(layout);
  EXPECT_FALSE(first_open);
  EXPECT_FALSE(second_open);
  probe.gui.click(second_center, layout);
  EXPECT_TRUE(second_open);
}

// As the app runs it: a frame comes only when something asks for one.
// Each frame takes longer than the fade, as under a software renderer, and
// the contents follow their height a frame late, as the preferences do. The
// popup used to stay the size of its first frame's contents.
TEST(AnimatedPopup, ItGrowsToContentsThatSettleAfterItOpensOnASlowMachine) {
  testing::ThemedGui probe;
  probe.gui.frame_seconds = 0.5f;
  float drawn = 64.0f;  // the contents' height, taken from the frame before
  float window_height = 0.0f;
  ImVec2 center{};
  const auto layout = probe.in_window([&] {
    const bool clicked = ImGui::Button("Preferences", ImVec2(100.0f, 30.0f));
    const ItemResponse button = last_item_response(clicked);
    center = ImVec2((button.min_x + button.max_x) * 0.5f, (button.min_y + button.max_y) * 0.5f);
    (void)show_preferences_popup(button, [&] {
      ImGui::Dummy(ImVec2(200.0f, drawn));
      if (drawn != 400.0f) request_repaint(*ImGui::GetCurrentContext());
      drawn = 400.0f;
      window_height = ImGui::GetWindowHeight();
    });
  });
  probe.gui.frame(layout);
  probe.gui.click(center, layout);
  int frames = 0;
  while (take_repaint_request(*probe.gui.context()) && frames < 20) {
    probe.gui.frame(layout);
    ++frames;
  }
  EXPECT_LT(frames, 20) << "the popup keeps asking for frames";
  EXPECT_GT(window_height, 400.0f);
}

TEST(PopupTop, BelowTheButtonAboveItWhenItDoesNotFitElseOnTheScreen) {
  struct Row {
    float top, bottom, height, screen, want;
  };
  const Row rows[] = {
      {100.0f, 130.0f, 200.0f, 900.0f, 134.0f},  // below, with the gap
      {800.0f, 830.0f, 200.0f, 900.0f, 596.0f},  // above
      {100.0f, 130.0f, 900.0f, 600.0f, 0.0f},    // taller than the screen: from its top
      {150.0f, 180.0f, 500.0f, 600.0f, 100.0f},  // neither way: as low as it fits
  };
  for (const Row& r : rows) EXPECT_EQ(popup_top(r.top, r.bottom, r.height, 4.0f, r.screen), r.want) << r.top;
}

// A button near the window's bottom opens its popup upward: its last row
// is never cut off by the window's edge.
TEST(AnimatedPopup, APopupThatDoesNotFitBelowItsButtonOpensAbove) {
  testing::ThemedGui probe;
  ImVec2 button_center{};
  float popup_bottom = 0.0f;
  float popup_top_seen = -1.0f;
  const auto layout = [&] {
    // A window as tall as the screen, the button at its bottom.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("tall", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    store_animations_enabled(*ImGui::GetCurrentContext(), false);
    ImGui::SetCursorScreenPos(ImVec2(40.0f, ImGui::GetIO().DisplaySize.y - 60.0f));
    const bool clicked = ImGui::Button("Settings", ImVec2(100.0f, 30.0f));
    const ItemResponse button = last_item_response(clicked);
    button_center = ImVec2((button.min_x + button.max_x) * 0.5f, (button.min_y + button.max_y) * 0.5f);
    (void)show_timeline_settings_popup(button, [&] {
      for (int i = 0; i < 12; ++i) ImGui::TextUnformatted("a row of the settings");
      popup_top_seen = ImGui::GetWindowPos().y;
      popup_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    });
    ImGui::End();
  };
  probe.gui.frame(layout);
  probe.gui.click(button_center, layout);
  for (int i = 0; i < 4; ++i) probe.gui.frame(layout);
  ASSERT_GE(popup_top_seen, 0.0f);
  EXPECT_LE(popup_bottom, ImGui::GetIO().DisplaySize.y);
  EXPECT_LT(popup_bottom, button_center.y) << "the popup should open above its button";
}

TEST(AnimatedPopup, NothingOpensInHelpMode) {
  PopupProbe p;
  p.help_mode = true;
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  p.probe.gui.click(p.button_center, layout);
  p.probe.gui.frame(layout);
  EXPECT_FALSE(p.returned);
  EXPECT_EQ(p.contents_runs, 0);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
