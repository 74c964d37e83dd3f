#pragma once
// Stored creases are clamped into 0..1; NaN and infinities read as 0.
#include <cmath>

namespace rulka::format {

inline float clamp_unit_or_zero(float value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value < 0.0f) return 0.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

}  // namespace rulka::format
