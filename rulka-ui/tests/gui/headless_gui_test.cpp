/*
 * Drives Dear ImGui without a real window and checks that simulated mouse and keyboard input
 * reaches its widgets. A test hands a layout callback to HeadlessGui, which runs it once per
 * frame. The callback records item rectangles, and later frames aim the mouse at them, so a layout
 * must run before any position taken from it is used. Input set in gui.input takes effect in the
 * next frame.
 */
#include "rulka/ui/headless_gui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// One button in a fixed window; remembers where it was laid out and how
// often it reported a click.
struct ButtonProbe {
  int clicks = 0;
  ImVec2 min{};
  ImVec2 max{};

  // The returned function holds a pointer to this probe, so the probe must stay in place and
  // outlive it.
  std::function<void()> layout() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(100.0f, 80.0f));
      ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
      ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      if (ImGui::Button("Apply", ImVec2(120.0f, 40.0f))) ++clicks;
      // These calls describe the last submitted item, so they must directly follow the button.
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
      ImGui::End();
    };
  }
  ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

TEST(HeadlessGui, FramesUseTheFixedDisplaySizeAndTheInterfaceFont) {
  HeadlessGui gui(ImVec2(800.0f, 600.0f));
  ImVec2 display{};
  ImFont* font = nullptr;
  gui.frame([&] {
    display = ImGui::GetIO().DisplaySize;
    font = ImGui::GetFont();
  });
  EXPECT_EQ(display.x, 800.0f);
  EXPECT_EQ(display.y, 600.0f);
  EXPECT_EQ(font, gui.fonts().proportional);
  EXPECT_EQ(gui.frame_count(), 1);
}

TEST(HeadlessGui, ClickOnALaidOutButtonReachesIt) {
  HeadlessGui gui;
  ButtonProbe probe;
  const auto layout = probe.layout();
  gui.frame(layout);
  // Dear ImGui finds the window under the mouse from windows laid out earlier, so the layout
  // settles before the click.
  gui.frame(layout);
  ASSERT_GT(probe.max.x - probe.min.x, 100.0f) << "the button was not laid out";
  ASSERT_EQ(probe.clicks, 0);

  gui.click(probe.center(), layout);
  EXPECT_EQ(probe.clicks, 1);
  // The held state was released: more frames report nothing more.
  gui.frame(layout);
  EXPECT_EQ(probe.clicks, 1);
}

// Where the button goes down and where it comes up, relative to the button.
struct ClickCase {
  // Becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
  std::string name;
  ImVec2 press_offset;    // from the button's centre
  ImVec2 release_offset;  // from the button's centre
  ImGuiMouseButton button;
  int expected_clicks;
};

class HeadlessGuiClickCases : public ::testing::TestWithParam<ClickCase> {};

TEST_P(HeadlessGuiClickCases, OnlyAPrimaryPressAndReleaseOverTheButtonClicksIt) {
  const ClickCase& c = GetParam();
  HeadlessGui gui;
  ButtonProbe probe;
  const auto layout = probe.layout();
  gui.frame(layout);
  gui.frame(layout);
  const ImVec2 centre = probe.center();
  const auto at = [&](ImVec2 offset) { return ImVec2(centre.x + offset.x, centre.y + offset.y); };
  const auto b = static_cast<std::size_t>(c.button);

  // Each frame changes one thing (move, press, drag, release), so the button sees them as separate
  // steps.
  gui.input.mouse_pos = at(c.press_offset);
  gui.frame(layout);
  gui.input.mouse_down[b] = true;
  gui.frame(layout);
  gui.input.mouse_pos = at(c.release_offset);
  gui.frame(layout);
  gui.input.mouse_down[b] = false;
  gui.frame(layout);
  gui.frame(layout);
  EXPECT_EQ(probe.clicks, c.expected_clicks);
}

// The button is 120 by 40, so its edges lie 60 and 20 from the centre. An offset of (10, 5) stays
// inside, 60 down misses the button, and 400 across also leaves the 300-wide window.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessGuiClickCases,
    ::testing::Values(ClickCase{"inside", {0.0f, 0.0f}, {10.0f, 5.0f}, ImGuiMouseButton_Left, 1},
                      ClickCase{"outside_the_button", {0.0f, 60.0f}, {0.0f, 60.0f}, ImGuiMouseButton_Left, 0},
                      ClickCase{"outside_the_window", {400.0f, 0.0f}, {400.0f, 0.0f}, ImGuiMouseButton_Left, 0},
                      ClickCase{"dragged_off_before_release", {0.0f, 0.0f}, {0.0f, 60.0f}, ImGuiMouseButton_Left, 0},
                      ClickCase{
                          "pressed_outside_released_inside", {0.0f, 60.0f}, {0.0f, 0.0f}, ImGuiMouseButton_Left, 0},
                      ClickCase{"secondary_button", {0.0f, 0.0f}, {0.0f, 0.0f}, ImGuiMouseButton_Right, 0}),
    [](const ::testing::TestParamInfo<ClickCase>& param_info) { return param_info.param.name; });

TEST(HeadlessGui, TypedTextAndHeldKeysReachAFocusedTextField) {
  HeadlessGui gui;
  char buffer[32] = "";
  ImVec2 field_centre{};
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
    ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::InputText("##name", buffer, sizeof(buffer));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    field_centre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    ImGui::End();
  };
  gui.frame(layout);
  gui.frame(layout);
  gui.click(field_centre, layout);
  gui.input.text = U"Box\u00e9";
  gui.frame(layout);
  EXPECT_STREQ(buffer, "Box\xc3\xa9");

  // Held for one frame only, since a longer hold could repeat the key. One press removes the whole
  // é, which is two bytes in the buffer.
  gui.input.keys_down[ImGuiKey_Backspace] = true;
  gui.frame(layout);
  gui.input.keys_down[ImGuiKey_Backspace] = false;
  gui.frame(layout);
  EXPECT_STREQ(buffer, "Box");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
