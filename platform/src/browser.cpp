#include "rulka/platform/browser.hpp"

#include <SDL.h>

namespace rulka::platform {

bool open_in_browser(const std::string& url) {
  // SDL hands the address to the desktop's opener as one argument, never
  // through a shell.
  return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace rulka::platform
