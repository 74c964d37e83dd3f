/*
 * Clamps a float to 0 through 1; NaN and both infinities give 0.
 */
#include "rulka/core/geometry/unit_interval.hpp"

#include <cmath>

namespace rulka {

float clamp_unit_or_zero(float value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value < 0.0f) return 0.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

}  // namespace rulka
