// The event loop without any window: redraw requests, timed waits and events
// pushed into SDL's queue, as a handler sees them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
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

void push_event(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// What a handler sees of the events `push` queues before the loop's first
// wait, where it leaves; marked when an event carries its SDL event.
std::vector<std::string> events_seen(const std::function<void()>& push) {
  auto loop = EventLoop::create();
  EXPECT_TRUE(loop.has_value()) << loop.error();
  if (!loop) return {};
  std::vector<std::string> calls;
  const EventLoopHandler handler{
      .resumed = [&](EventLoop&) { push(); },
      .window_event =
          [&](EventLoop&, const WindowEvent& e) {
            calls.push_back(describe(e) + (e.native != nullptr ? " with the SDL event" : ""));
          },
      .about_to_wait = [&](EventLoop& l) { l.exit(); },
  };
  EXPECT_TRUE((*loop)->run(handler).has_value());
  return calls;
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
  const std::vector<std::string> seen = events_seen([] {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = 7;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    push_event(wheel);
    SDL_Event pinch{};
    pinch.type = SDL_MULTIGESTURE;  // no window of its own: nobody gets it
    pinch.mgesture.dDist = 0.01f;
    push_event(pinch);
  });
  EXPECT_EQ(seen, std::vector<std::string>{"wheel " + std::to_string(2.0f) + " with the SDL event"});
}

// A key that changes the held modifiers comes first as a change of modifiers,
// then as itself; only the key itself carries the SDL event, so the GUI, which
// reads that, takes the key once (Ctrl+Z once undid two steps).
TEST(EventLoop, AKeyThatChangesTheModifiersReachesTheGuiOnce) {
  const std::vector<std::string> seen = events_seen([] {
    SDL_SetModState(KMOD_LCTRL);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 7;
    key.key.keysym.sym = SDLK_z;
    key.key.keysym.mod = KMOD_LCTRL;
    push_event(key);
  });
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(seen, (std::vector<std::string>{"modifiers 2", "other 7 with the SDL event"}));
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
