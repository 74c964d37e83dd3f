#include "rulka/platform/browser.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace rulka::platform {

bool program_on_path(std::string_view program, const char* path) {
  if (path == nullptr || program.empty()) return false;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";  // an empty entry is the current folder
    const std::string candidate = folder + "/" + std::string(program);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool open_in_browser(const std::string& url) {
#if defined(__linux__)
  // SDL starts xdg-open in a detached child and reports success whether or
  // not it exists; without it nothing would ever open and a sign-in would
  // wait for a browser that never comes.
  if (!program_on_path("xdg-open", std::getenv("PATH"))) return false;
#endif
  // SDL hands the address to the desktop's opener as one argument, never
  // through a shell.
  return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace rulka::platform
