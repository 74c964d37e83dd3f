#pragma once
// The studio view rendered offscreen at 1600 x 1200 for "Export PNG" and
// for library thumbnails.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {

inline constexpr std::uint32_t kPngRenderWidth = 1600;
inline constexpr std::uint32_t kPngRenderHeight = 1200;

// One studio frame of the renderer's scene with its camera at the 4:3
// aspect and no selection highlight, read back as RGBA8 rows from the top
// (exactly 1600 x 1200 x 4 bytes, the bytes as the sRGB target stores them).
// The viewport's camera, its targets' size and its own depth texture are
// left as they were; the accumulation restarts. Nothing when the GL work
// cannot be finished. Needs the renderer's GL context current.
std::optional<std::vector<std::uint8_t>> render_png_image(ViewportRenderer& renderer);

}  // namespace rulka::render
