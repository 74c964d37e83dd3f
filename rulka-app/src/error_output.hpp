#pragma once
// One line to standard error. The text often carries names from files (an
// entry, a mesh path, an object): its control characters are printed
// visibly, so a file cannot set the terminal's title or clear its screen.
#include <cstdio>
#include <string>
#include <string_view>

#include "rulka/base/utf8.hpp"

namespace rulka::app {

inline void print_error_line(std::string_view prefix, std::string_view text) {
  const std::string safe = escape_control_characters(text);
  std::fprintf(stderr, "%.*s%s\n", static_cast<int>(prefix.size()), prefix.data(), safe.c_str());
  std::fflush(stderr);
}

}  // namespace rulka::app
