#pragma once
// Dear ImGui indexes a window's vertices in 16 bits and lays out every
// character of a line it is given, so a name from a file (any length) is
// drawn through this: at most kShownTextBytes, cut at a character boundary,
// with "…" after it. The stored text is never touched.
#include <cstddef>
#include <string>
#include <string_view>

namespace rulka::ui {

inline constexpr std::size_t kShownTextBytes = 1024;

std::string shown_text(std::string_view text);

}  // namespace rulka::ui
