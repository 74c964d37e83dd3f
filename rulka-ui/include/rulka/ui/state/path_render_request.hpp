#pragma once
#include <cstdint>

namespace rulka::ui {

// What the path render window asks of the shell after the frame.
enum class PathRenderRequest : std::uint8_t { start, cancel, save, none = 255 };

}  // namespace rulka::ui
