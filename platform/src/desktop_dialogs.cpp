#include "rulka/platform/desktop_dialogs.hpp"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "rulka/base/utf8.hpp"
#include "rulka/platform/browser.hpp"
#include "rulka/platform/close_requests.hpp"

namespace rulka::platform {
namespace {

struct Button {
  MessageAnswer answer;
  const char* plain;
  Uint32 flags;
};

std::vector<Button> buttons_of(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::ok:
      return {
          {MessageAnswer::ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
    case MessageButtons::ok_cancel:
      return {{MessageAnswer::ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
              {MessageAnswer::cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
    case MessageButtons::yes_no_cancel:
      return {{MessageAnswer::yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
              {MessageAnswer::no, "No", 0},
              {MessageAnswer::cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
  }
  return {};
}

Uint32 level_flag(MessageLevel level) {
  switch (level) {
    case MessageLevel::info: return SDL_MESSAGEBOX_INFORMATION;
    case MessageLevel::warning: return SDL_MESSAGEBOX_WARNING;
    case MessageLevel::error: return SDL_MESSAGEBOX_ERROR;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

// One message box through SDL. When SDL cannot show it, the title and text
// go to standard error and the answer is `closed`.
MessageAnswer show_sdl_message_box(const MessageRequest& request, SDL_Window* owner) {
  const std::vector<Button> buttons = buttons_of(request.buttons);
  std::vector<SDL_MessageBoxButtonData> data;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const char* label =
        i < request.labels.size() && !request.labels[i].empty() ? request.labels[i].c_str() : buttons[i].plain;
    data.push_back({buttons[i].flags, static_cast<int>(i), label});
  }
  const SDL_MessageBoxData box{level_flag(request.level),
                               request.owned_by_main_window ? owner : nullptr,
                               request.title.c_str(),
                               request.text.c_str(),
                               static_cast<int>(data.size()),
                               data.data(),
                               nullptr};
  // With a close request pending the box is not shown; one coming while
  // it is up ends the child process SDL's X11 box runs in.
  if (close_request_pending()) return dismissed_answer(request.buttons);
  int pressed = -1;
  int shown = 0;
  bool dismissed = false;
  {
    const ForkedBoxScope forked;
    shown = SDL_ShowMessageBox(&box, &pressed);
    dismissed = forked.dismissed();
  }
  if (dismissed) return dismissed_answer(request.buttons);
  if (shown != 0) {
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
    return MessageAnswer::closed;
  }
  if (pressed < 0 || static_cast<std::size_t>(pressed) >= buttons.size()) return MessageAnswer::closed;
  return buttons[static_cast<std::size_t>(pressed)].answer;
}

}  // namespace

Dialogs desktop_dialogs(SDL_Window* owner) {
  Dialogs dialogs = zenity_dialogs();
  // zenity first, like the file dialogs: SDL's X11 box needs core X fonts,
  // which many desktops no longer install, and then shows nothing at all.
  dialogs.message_box = [owner](const MessageRequest& asked) {
    // Names from files reach these texts: their control characters show.
    MessageRequest request = asked;
    request.title = escape_control_characters(request.title);
    request.text = escape_control_characters(request.text);
    if (auto answer = run_message_program("zenity", request)) return *answer;
    return show_sdl_message_box(request, owner);
  };
  dialogs.open_url = [](std::string_view url) -> std::expected<void, DialogError> {
    if (!open_in_browser(std::string(url))) return std::unexpected(DialogError{"no web browser could be opened"});
    return {};
  };
  return dialogs;
}

}  // namespace rulka::platform
