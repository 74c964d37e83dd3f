// The event loop without any window: redraw requests, timed waits and events
// pushed into SDL's queue, as a handler sees them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulka/platform/window.hpp"

namespace rulka::platform {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;

std::string describe(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::resized: return "resized " + std::to_string(e.window);
    case WindowEventKind::close_requested: return "close " + std::to_string(e.window);
    case WindowEventKind::occluded: return (e.occluded ? "hidden " : "shown ") + std::to_string(e.window);
    case WindowEventKind::redraw_requested: return "redraw " + std::to_string(e.window);
    case WindowEventKind::modifiers_changed: return "modifiers " + std::to_string(e.modifiers);
    case WindowEventKind::mouse_wheel: return "wheel " + std::to_string(e.wheel_y);
    case WindowEventKind::pinch: return "pinch " + std::to_string(e.window);
    case WindowEventKind::other: return "other " + std::to_string(e.window);
  }
  return "?";
}

void push_window_event(WindowId window, Uint8 which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = which;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(EventLoop, OnlyOneExistsAtATime) {
  auto first = EventLoop::create();
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second = EventLoop::create();
  EXPECT_FALSE(second.has_value());
  first->reset();
  auto third = EventLoop::create();
  EXPECT_TRUE(third.has_value());
}

TEST(EventLoop, DeliversEventsThenCoalescedRedrawsThenAboutToWait) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  std::vector<std::string> calls;
  int waits = 0;
  const EventLoopHandler handler{
      .resumed =
          [&](EventLoop& l) {
            calls.push_back("resumed");
            l.request_redraw(7);
            l.request_redraw(7);
            push_window_event(7, SDL_WINDOWEVENT_CLOSE);
            push_window_event(7, SDL_WINDOWEVENT_MINIMIZED);
            push_window_event(7, SDL_WINDOWEVENT_RESTORED);
          },
      .window_event = [&](EventLoop&, const WindowEvent& e) { calls.push_back(describe(e)); },
      .about_to_wait =
          [&](EventLoop& l) {
            calls.push_back("about_to_wait");
            if (++waits == 1) {
              push_window_event(9, SDL_WINDOWEVENT_EXPOSED);  // exposure asks for a frame
            } else {
              l.exit();
            }
          },
  };
  ASSERT_TRUE((*loop)->run(handler).has_value());
  const std::vector<std::string> expected{"resumed",       "close 7", "hidden 7", "shown 7",      "redraw 7",
                                          "about_to_wait", "other 9", "redraw 9", "about_to_wait"};
  EXPECT_EQ(calls, expected);
}

TEST(EventLoop, WheelAndPinchArriveAsTheirOwnKinds) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  std::vector<std::string> calls;
  const EventLoopHandler handler{
      .resumed =
          [&](EventLoop&) {
            SDL_Event wheel{};
            wheel.type = SDL_MOUSEWHEEL;
            wheel.wheel.windowID = 7;
            wheel.wheel.y = 2;
            wheel.wheel.preciseY = 2.0f;
            ASSERT_EQ(SDL_PushEvent(&wheel), 1);
            SDL_Event pinch{};
            pinch.type = SDL_MULTIGESTURE;  // no window of its own: nobody gets it
            pinch.mgesture.dDist = 0.01f;
            ASSERT_EQ(SDL_PushEvent(&pinch), 1);
          },
      .window_event = [&](EventLoop&, const WindowEvent& e) { calls.push_back(describe(e)); },
      .about_to_wait = [&](EventLoop& l) { l.exit(); },
  };
  ASSERT_TRUE((*loop)->run(handler).has_value());
  EXPECT_EQ(calls, std::vector<std::string>{"wheel " + std::to_string(2.0f)});
}

// A key that changes the held modifiers comes first as a change of modifiers,
// then as itself; only the key itself carries the SDL event, so the GUI, which
// reads that, takes the key once (Ctrl+Z once undid two steps).
TEST(EventLoop, AKeyThatChangesTheModifiersReachesTheGuiOnce) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  std::vector<std::string> calls;
  const EventLoopHandler handler{
      .resumed =
          [&](EventLoop&) {
            SDL_SetModState(KMOD_LCTRL);
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.windowID = 7;
            key.key.keysym.sym = SDLK_z;
            key.key.keysym.mod = KMOD_LCTRL;
            ASSERT_EQ(SDL_PushEvent(&key), 1);
          },
      .window_event =
          [&](EventLoop&, const WindowEvent& e) {
            calls.push_back(describe(e) + (e.native != nullptr ? " with the key" : ""));
          },
      .about_to_wait = [&](EventLoop& l) { l.exit(); },
  };
  ASSERT_TRUE((*loop)->run(handler).has_value());
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(calls, (std::vector<std::string>{"modifiers 2", "other 7 with the key"}));
}

TEST(EventLoop, SleepsUntilTheDeadlineWhenNothingHappens) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  const auto start = LoopClock::now();
  const auto deadline = start + milliseconds(40);
  int waits = 0;
  LoopClock::time_point woke{};
  const EventLoopHandler handler{
      .resumed = [&](EventLoop& l) { l.set_wait_until(deadline); },
      .window_event = [&](EventLoop&, const WindowEvent&) { ADD_FAILURE() << "no event was sent"; },
      .about_to_wait =
          [&](EventLoop& l) {
            if (++waits == 2) {
              woke = LoopClock::now();
              l.exit();
            }
          },
  };
  ASSERT_TRUE((*loop)->run(handler).has_value());
  EXPECT_GE(woke, deadline);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
