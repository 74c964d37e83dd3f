#pragma once
// Float conventions shared by the geometry code.
#include <algorithm>
#include <bit>
#include <cstdint>

namespace rulka {

// The stored pi: one float step below the nearest float to pi. Used for face
// UV layouts and circles.
inline constexpr float kStoredPi = 3.1415925f;
// Nearest floats to pi and 2 pi, used where a decomposition needs them.
inline constexpr float kPi = 3.14159274f;
inline constexpr float kTwoPi = 6.28318548f;
inline constexpr float kFloatEpsilon = 1.1920929e-7f;

// Tolerances of the mesh code.
inline constexpr float kDistanceTolerance = 1e-4f;
inline constexpr float kAreaTolerance = 1e-6f;

// IEEE 754 totalOrder key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
constexpr std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Equal as stored: NaN equals the same NaN, -0 differs from +0.
constexpr bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

constexpr bool total_order_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// -1, 0 or 1 in the total order (so -0 < +0 and NaN has a place).
constexpr int total_order_compare(float a, float b) {
  const auto ka = total_order_key(a);
  const auto kb = total_order_key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Counts that feed an interpolation parameter saturate at 65535.
constexpr std::uint16_t saturate_u16(std::uint64_t value) {
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 65535));
}

}  // namespace rulka
