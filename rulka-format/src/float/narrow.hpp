#pragma once
// Double to the nearest float without undefined behaviour beyond the float
// range: values that round past the largest float become infinities.
#include <cmath>
#include <limits>
#include <optional>

namespace rulka::format {

inline float narrow_to_f32(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and the next power of two: from here
  // on, round-to-nearest-even goes to infinity.
  constexpr double kOverflow = kMax + 0x1p103;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (value > kMax) return std::numeric_limits<float>::max();
  if (value < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// A number read from a file where a float is stored: a finite value beyond
// the float range gives nothing, for the reader to refuse, as the JSON
// reader refuses one beyond the double range. Taken as an infinity it
// changed the project without a word (a colour of 5.8e94 saved again as 1).
inline std::optional<float> stored_f32(double value) {
  const float narrowed = narrow_to_f32(value);
  if (std::isinf(narrowed) && std::isfinite(value)) return std::nullopt;
  return narrowed;
}

}  // namespace rulka::format
