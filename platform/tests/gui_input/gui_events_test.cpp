/*
 * Checks how gui_events_of translates native SDL events and how gui_input_time chooses the time of
 * a GUI frame. The SDL events are filled in by hand, so no window or display is needed. The timing
 * rule is tested first as a table of cases, then through its effect on ImGui's own double-click
 * detection.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>

#include "rulka/platform/gui_integration.hpp"

namespace rulka::platform {
namespace RULKA_UNITY_ID {

// The result only points at the SDL event, so e must outlive it; the callers pass named locals.
WindowEvent wrap(const SDL_Event& e) {
  WindowEvent event;
  event.window = 1;
  event.native = &e;
  return event;
}

TEST(GuiEvents, NativeEventsBecomeTheProgramsOwn) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 20;
  const GuiEvent moved{.kind = GuiEventKind::pointer_moved, .x = 10, .y = 20};
  EXPECT_EQ(gui_events_of(wrap(motion), 1.0f, 1.0f), std::vector<GuiEvent>{moved});

  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 3;
  press.button.y = 4;
  press.button.timestamp = 4321;
  const auto pressed = gui_events_of(wrap(press), 1.0f, 1.0f);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].kind, GuiEventKind::pointer_button);
  // SDL numbers the right button 3; the GUI event carries 1, ImGui's number for it.
  EXPECT_EQ(pressed[0].button, 1);
  EXPECT_TRUE(pressed[0].pressed);
  EXPECT_EQ(pressed[0].time_ms, 4321u);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RIGHTBRACKET;
  key.key.keysym.scancode = SDL_SCANCODE_RIGHTBRACKET;
  key.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
  key.key.repeat = 1;
  const auto keys = gui_events_of(wrap(key), 1.0f, 1.0f);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, SDLK_RIGHTBRACKET);
  // For a key event the button field holds the scancode, beside the key symbol in key. The
  // left-hand modifiers come out as bits that do not tell left from right.
  EXPECT_EQ(keys[0].button, SDL_SCANCODE_RIGHTBRACKET);
  EXPECT_EQ(keys[0].modifiers, kModCtrl | kModShift);
  EXPECT_TRUE(keys[0].repeat);

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "é");
  EXPECT_EQ(gui_events_of(wrap(text), 1.0f, 1.0f).at(0).text, "é");

  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  other.window.event = SDL_WINDOWEVENT_MOVED;
  EXPECT_TRUE(gui_events_of(wrap(other), 1.0f, 1.0f).empty());
  WindowEvent redraw;
  redraw.kind = WindowEventKind::redraw_requested;
  EXPECT_TRUE(gui_events_of(redraw, 1.0f, 1.0f).empty());
}

// The wanted time is the burst's, or now without one, capped at now and kept at least 0.0001 past
// the previous frame: a burst at 0.5 after a frame at 1.0 gives 1.0001. The step matters because
// ImGui asserts that the time between frames is positive.
TEST(GuiInputTime, FollowsTheBurstThatWaitedButNeverGoesBack) {
  struct Case {
    const char* name;
    double previous;
    double now;
    std::optional<double> burst;
    double want;
  };
  const Case cases[] = {
      {"no input: now", 1.0, 1.25, std::nullopt, 1.25},
      {"input that waited: when it happened", 1.0, 1.25, 1.05, 1.05},
      {"input stamped after now: now", 1.0, 1.25, 1.5, 1.25},
      {"input from before the last frame: a step after it", 1.0, 1.25, 0.5, 1.0001},
      {"a clock that stood still: a step after the last frame", 1.0, 1.0, std::nullopt, 1.0001},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gui_input_time(c.previous, c.now, c.burst), c.want) << c.name;
}

// Frames a quarter second apart drain a double click typed within 150 ms,
// one button event per frame. Timed by its events the GUI sees the double
// click; timed by the frames it would not.
TEST(GuiInputTime, ADoubleClickDrainedOverSlowFramesStaysADoubleClick) {
  // The second pass is the control: it shows that the timing, not the click sequence, makes the
  // double click.
  for (const bool timed_by_events : {true, false}) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // tests write no files
    io.DisplaySize = ImVec2(200, 200);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Fetching the pixels builds the font atlas, which NewFrame needs when no renderer back end is
    // set up; the pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.MousePos = ImVec2(50, 50);
    const double event_times[] = {0.0, 0.05, 0.10, 0.15};
    double time = 0.0;
    bool double_clicked = false;
    for (int frame = 0; frame < 4; ++frame) {
      const double now = 0.25 * (frame + 1);
      // Timed by events the frames fall at 0.0001, 0.05, 0.10 and 0.15, so the presses are about
      // 0.1 s apart, within ImGui's default limit of 0.3 s. Timed by frames they fall at 0.25 and
      // 0.75, too far apart.
      const double next = gui_input_time(time, now, timed_by_events ? std::optional(event_times[frame]) : std::nullopt);
      io.DeltaTime = static_cast<float>(next - time);
      time = next;
      // Even frames press and odd frames release.
      io.MouseDown[0] = frame % 2 == 0;
      ImGui::NewFrame();
      // ImGui reports the double click only in the frame of the second press, so it is latched
      // here.
      double_clicked = double_clicked || ImGui::IsMouseDoubleClicked(0);
      ImGui::EndFrame();
    }
    ImGui::DestroyContext(context);
    EXPECT_EQ(double_clicked, timed_by_events) << (timed_by_events ? "timed by events" : "timed by frames");
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
