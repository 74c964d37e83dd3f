#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "rulka/platform/gui_integration.hpp"

namespace rulka::platform {
namespace RULKA_UNITY_ID {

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
  const auto pressed = gui_events_of(wrap(press), 1.0f, 1.0f);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].kind, GuiEventKind::pointer_button);
  EXPECT_EQ(pressed[0].button, 1);
  EXPECT_TRUE(pressed[0].pressed);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RIGHTBRACKET;
  key.key.keysym.scancode = SDL_SCANCODE_RIGHTBRACKET;
  key.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
  key.key.repeat = 1;
  const auto keys = gui_events_of(wrap(key), 1.0f, 1.0f);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, SDLK_RIGHTBRACKET);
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

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
