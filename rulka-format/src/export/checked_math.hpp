#pragma once
// Unsigned size arithmetic that reports overflow instead of wrapping.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace rulka::format::detail {

inline std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

inline std::optional<std::uint64_t> checked_add(std::optional<std::uint64_t> a, std::uint64_t b) {
  return a ? checked_add(*a, b) : std::nullopt;
}

inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

inline std::optional<std::uint64_t> checked_mul(std::optional<std::uint64_t> a, std::uint64_t b) {
  return a ? checked_mul(*a, b) : std::nullopt;
}

// The smallest s with s * s >= n.
inline std::uint64_t ceil_sqrt(std::uint64_t n) {
  if (n == 0) return 0;
  auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (s > 0 && (s > UINT32_MAX || s * s > n)) --s;
  while ((s + 1) <= UINT32_MAX && (s + 1) * (s + 1) <= n) ++s;
  return s * s == n ? s : s + 1;
}

// The smallest power of two at least k (1 for k <= 1); nothing past 2^63.
inline std::optional<std::uint64_t> next_power_of_two(std::uint64_t k) {
  if (k <= 1) return 1;
  if (k > (std::uint64_t{1} << 63)) return std::nullopt;
  return std::bit_ceil(k);
}

}  // namespace rulka::format::detail
