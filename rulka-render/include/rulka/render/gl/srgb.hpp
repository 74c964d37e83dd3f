#pragma once
// The sRGB transfer curve, the one routine of the C++ side for it (the GLSL
// side's is shaders/srgb.glsl): a display-encoded channel to linear, by the
// exact curve, with a channel that is not a number taken as 0.
#include <cmath>

namespace rulka::render {

inline float srgb_to_linear(float c) {
  if (std::isnan(c)) return 0.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace rulka::render
