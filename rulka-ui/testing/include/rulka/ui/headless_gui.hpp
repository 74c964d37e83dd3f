#pragma once
// Test harness: runs Dear ImGui frames with no window and no renderer. It owns
// an ImGui context (current from construction on, and again at every frame)
// with a fixed display size, the embedded interface
// fonts and a fixed frame time, and feeds it input that the test sets, in the
// legacy input form of ImGui 1.86 (io.MousePos, io.MouseDown[], io.KeysDown[]).
//
//   HeadlessGui gui;
//   bool clicked = false;
//   auto layout = [&] { clicked |= ImGui::Button("Apply"); };
//   gui.frame(layout);              // lay out once to learn where things are
//   gui.click({x, y}, layout);      // move there, press, release: three frames
//
// Interface tests that change the document run the commit step after each
// frame, as the shell does (testing: rulka/ui/headless_commit.hpp).
#include <imgui.h>

#include <array>
#include <cfloat>
#include <functional>
#include <string>

#include "rulka/ui/base/fonts.hpp"

namespace rulka::ui {

// What the simulated user holds or does. The held state persists between
// frames; `mouse_wheel`, `mouse_wheel_h` and `text` are consumed by one frame.
struct HeadlessInput {
  ImVec2 mouse_pos{-FLT_MAX, -FLT_MAX};  // ImGui's "no mouse"
  std::array<bool, 5> mouse_down{};      // indexed by ImGuiMouseButton
  // Indexed by ImGuiKey: the harness maps every ImGuiKey_X to KeysDown[X].
  std::array<bool, 512> keys_down{};
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  float mouse_wheel = 0.0f;
  float mouse_wheel_h = 0.0f;
  std::u32string text;  // characters typed during the next frame
};

class HeadlessGui {
 public:
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  // The default is the program window's size.
  explicit HeadlessGui(ImVec2 display_size = ImVec2(1440.0f, 900.0f));
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // One whole frame: input in, NewFrame, `layout`, Render.
  void frame(const std::function<void()>& layout);
  // A primary-button (or other) click as a user makes it: one frame hovering
  // `pos`, one with the button pressed, one released.
  void click(ImVec2 pos, const std::function<void()>& layout, ImGuiMouseButton button = ImGuiMouseButton_Left);

  HeadlessInput input;
  // Runs after each frame's Render, while the frame's ImGui state is still
  // current: the shell's step after the GUI pass (see commit_after_each_frame).
  std::function<void()> after_frame;
  // The time each frame advances the GUI's clock: a slow machine's frames
  // take longer than the animations they step.
  float frame_seconds = kFrameSeconds;

  ImGuiContext* context() const { return context_; }
  const UiFonts& fonts() const { return fonts_; }
  // Draw lists of the last frame.
  const ImDrawData* draw_data() const;
  int frame_count() const { return frame_count_; }

 private:
  ImGuiContext* context_ = nullptr;
  UiFonts fonts_;
  int frame_count_ = 0;
};

}  // namespace rulka::ui
