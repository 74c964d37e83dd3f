#pragma once
// A JSON number with a fraction or an exponent, converted to the double
// std::from_chars gives for the same text, without its general machinery
// when the decimal value can be rounded exactly with machine integers:
//
//  - Clinger's case: digits w <= 2^53 and |e| <= 22. w and 10^|e| are exact
//    doubles, so one multiplication or division rounds once, correctly.
//  - up to 19 significant digits and -22 <= e <= 19: w * 10^e, or w scaled by
//    a power of two and divided by 10^-e, is exact in 128 bits (the
//    remainder is the sticky bit), and is rounded to 53 bits by hand, ties to
//    even.
//
// Everything else (more digits, larger exponents, results near the
// subnormal or overflow range) goes to std::from_chars. Notation: the value
// is w * 10^e with w the significant digits as an integer.
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace rulka::format {

namespace decimal_double_detail {

// GCC and Clang on 64-bit targets; __extension__ keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 Uint128;

inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr Uint128 pow10_u128(int n) {
  Uint128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

inline int bit_length(Uint128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(v);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// (q + sticky) * 2^shift rounded to the nearest double, ties to even, where
// q has at least 54 bits or is exact. The result lies far from the subnormal
// and overflow ranges (callers bound the exponent).
inline double round_u128(Uint128 q, bool sticky, int shift) {
  const int bits = bit_length(q);
  std::uint64_t mantissa;
  if (bits <= 53) {
    mantissa = static_cast<std::uint64_t>(q);
    // Only exact values come here: no bits below, no remainder.
  } else {
    const int drop = bits - 53;
    mantissa = static_cast<std::uint64_t>(q >> drop);
    const bool half = (q >> (drop - 1) & 1) != 0;
    const Uint128 below_half = q & ((static_cast<Uint128>(1) << (drop - 1)) - 1);
    const bool rest = below_half != 0 || sticky;
    if (half && (rest || (mantissa & 1) != 0)) ++mantissa;  // 2^53 after a carry is still exact
    shift += drop;
  }
  // mantissa * 2^shift with mantissa <= 2^53: both factors exact (a normal
  // power of two), the product exact.
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + shift) << 52);
  return static_cast<double>(mantissa) * scale;
}

}  // namespace decimal_double_detail

// w * 10^e (w > 0) when it can be rounded exactly here; nullopt otherwise.
inline std::optional<double> exact_decimal_to_double(std::uint64_t w, int e) {
  using namespace decimal_double_detail;
  if (w <= (std::uint64_t{1} << 53) && e >= -22 && e <= 22) {
    const auto d = static_cast<double>(w);
    return e >= 0 ? d * kExactPowers[e] : d / kExactPowers[-e];
  }
  if (e >= 0 && e <= 19) {
    // Below 2^64 * 10^19 < 2^128.
    return round_u128(static_cast<Uint128>(w) * pow10_u128(e), false, 0);
  }
  if (e < 0 && e >= -22) {
    const Uint128 divisor = pow10_u128(-e);
    const int shift = 128 - bit_length(w);
    const Uint128 scaled = static_cast<Uint128>(w) << (shift - 1);
    const Uint128 q = scaled / divisor;
    if (bit_length(q) < 55) return std::nullopt;  // too few bits to round by hand
    return round_u128(q, scaled % divisor != 0, -(shift - 1));
  }
  return std::nullopt;
}

// The text must be a JSON number with a fraction or an exponent (checked by
// the caller). The same double as std::from_chars over the same text, or
// nullopt where from_chars reports an error (out of range).
inline std::optional<double> json_decimal_to_double(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t w = 0;
  int digits = 0;    // significant digits taken into w
  int fraction = 0;  // fraction digits taken into w
  bool exact = true;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (digits == 0 && *p == '0') continue;
    if (digits < 19) {
      w = w * 10 + static_cast<std::uint64_t>(*p - '0');
      ++digits;
    } else {
      exact = false;
    }
  }
  if (p != end && *p == '.') {
    for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (digits == 0 && *p == '0') {
        ++fraction;
        continue;
      }
      if (digits < 19) {
        w = w * 10 + static_cast<std::uint64_t>(*p - '0');
        ++digits;
        ++fraction;
      } else {
        exact = false;
      }
    }
  }
  int exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    for (; p != end; ++p) {
      if (exponent > 100'000) {
        exact = false;
        continue;
      }
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (exact) {
    if (w == 0) return negative ? -0.0 : 0.0;
    if (auto value = exact_decimal_to_double(w, exponent - fraction)) return negative ? -*value : *value;
  }
  double value = 0;
  const auto [stop, ec] = std::from_chars(token.data(), end, value);
  (void)stop;
  if (ec != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace rulka::format
