/*
 * Draws the icon pixel by pixel: a dark tile with rounded corners, then three quads that share the
 * middle point and form the cube. Each pixel centre is tested against the quads, and the last
 * match sets the colour.
 */
#include "window_icon.hpp"

#include <array>
#include <cmath>

namespace rulka::app {
namespace {

struct P {
  float x, y;
};

// Inside a convex quad given counter-clockwise or clockwise.
bool inside(const std::array<P, 4>& q, P p) {
  // Holds the side of the first edge that gave a non-zero cross product; a later edge with the
  // opposite sign means outside. Zero fits either side, so points on an edge count as inside.
  int sign = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const P a = q[i];
    const P b = q[(i + 1) % 4];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> window_icon_pixels() {
  const float c = kWindowIconSize / 2.0f;
  const float r = kWindowIconSize * 0.36f;
  const float h = r * 0.5f;
  // The cube's outline is a hexagon around the centre: top, right and left faces.
  const P top{c, c - r};
  // 0.866 is about the cosine of 30 degrees: r is 92.16, so this corner lies about 79.8 right of
  // the centre and 46.08 above it.
  const P upper_right{c + r * 0.866f, c - h};
  const P lower_right{c + r * 0.866f, c + h};
  const P bottom{c, c + r};
  const P lower_left{c - r * 0.866f, c + h};
  const P upper_left{c - r * 0.866f, c - h};
  const P middle{c, c};
  const std::array<P, 4> face_top{top, upper_right, middle, upper_left};
  const std::array<P, 4> face_right{middle, upper_right, lower_right, bottom};
  const std::array<P, 4> face_left{upper_left, middle, bottom, lower_left};

  std::vector<std::uint8_t> pixels(std::size_t{kWindowIconSize} * kWindowIconSize * 4);
  const float corner = kWindowIconSize * 0.18f;
  for (std::uint32_t y = 0; y < kWindowIconSize; ++y) {
    for (std::uint32_t x = 0; x < kWindowIconSize; ++x) {
      const P p{x + 0.5f, y + 0.5f};
      std::array<std::uint8_t, 4> rgba{27, 29, 33, 255};
      // Rounded corners of the background tile.
      const float dx = std::max(std::abs(p.x - c) - (c - corner), 0.0f);
      const float dy = std::max(std::abs(p.y - c) - (c - corner), 0.0f);
      // At pixel 0, 0 both distances are 127.5 - 81.92 = 45.58, beyond the 46.08 radius when
      // combined, so it becomes transparent.
      if (dx * dx + dy * dy > corner * corner) rgba = {0, 0, 0, 0};
      if (inside(face_top, p)) rgba = {255, 214, 51, 255};
      if (inside(face_right, p)) rgba = {204, 160, 20, 255};
      if (inside(face_left, p)) rgba = {230, 186, 36, 255};
      std::uint8_t* out = &pixels[(std::size_t{y} * kWindowIconSize + x) * 4];
      for (int i = 0; i < 4; ++i) out[i] = rgba[static_cast<std::size_t>(i)];
    }
  }
  return pixels;
}

}  // namespace rulka::app
