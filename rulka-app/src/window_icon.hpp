#pragma once
// The program's icon: a yellow cube seen from above a corner, on the
// interface's dark fill. Drawn by code at 256 x 256, so nothing has to be
// decoded at start-up.
#include <cstdint>
#include <vector>

namespace rulka::app {

inline constexpr std::uint32_t kWindowIconSize = 256;

// RGBA8, rows top to bottom.
std::vector<std::uint8_t> window_icon_pixels();

}  // namespace rulka::app
