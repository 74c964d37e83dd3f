#pragma once
// A face's UV coordinates in the exact form the writer gives them,
// [{"x":0.5,"y":1.0},...] without spaces, read byte by byte. A million faces
// make millions of numbers; through the general record reader each one costs
// a key match, a field mask and a variant. Anything else in the text (spaces,
// escapes, another key order, integers, the array form, malformed or
// out-of-range numbers) is left to the general reader, which then reads the
// whole list from its start and gives its own result or error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "float/narrow.hpp"
#include "json/decimal_double.hpp"
#include "rulka/base/vector.hpp"

namespace rulka::format {

namespace uv_list_scan_detail {

inline bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// A JSON number with a fraction or an exponent at `at`, as the general reader
// converts it for a 32-bit float; `at` moves past it. nullopt for an integer,
// a malformed number or one from_chars refuses.
inline std::optional<float> scan_f32(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  std::size_t p = at;
  const std::size_t n = text.size();
  const bool negative = p < n && text[p] == '-';
  if (negative) ++p;
  if (p >= n || !is_digit_char(text[p])) return std::nullopt;
  // The digits are gathered as json_decimal_to_double gathers them, so that a
  // plain fraction of few digits needs no second pass over its text.
  // Trailing zeros of the fraction are left out (1.50 is 15 * 10^-1): a
  // whole number written as 1.0 is then exact without a division.
  std::uint64_t w = 0;
  int digits = 0;
  int fraction = 0;
  std::uint64_t w_trimmed = 0;
  int fraction_trimmed = 0;
  const auto gather = [&](bool in_fraction) {
    const char c = text[p];
    if (digits == 0 && c == '0') {
      fraction += in_fraction ? 1 : 0;
      return;
    }
    if (digits < 19) {
      w = w * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      fraction += in_fraction ? 1 : 0;
      if (c != '0' || !in_fraction) {
        w_trimmed = w;
        fraction_trimmed = fraction;
      }
    } else {
      digits = 20;  // more than the machine integer takes: the general path
    }
  };
  if (text[p] == '0') {
    ++p;
  } else {
    for (; p < n && is_digit_char(text[p]); ++p) gather(false);
  }
  bool integer = true;
  if (p < n && text[p] == '.') {
    integer = false;
    ++p;
    if (p >= n || !is_digit_char(text[p])) return std::nullopt;
    for (; p < n && is_digit_char(text[p]); ++p) gather(true);
  }
  bool exponent = false;
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    integer = false;
    exponent = true;
    ++p;
    if (p < n && (text[p] == '+' || text[p] == '-')) ++p;
    if (p >= n || !is_digit_char(text[p])) return std::nullopt;
    while (p < n && is_digit_char(text[p])) ++p;
  }
  if (integer) return std::nullopt;
  std::optional<double> value;
  if (!exponent && digits <= 19) {
    if (w == 0) {
      value = negative ? -0.0 : 0.0;
    } else if (w_trimmed <= (std::uint64_t{1} << 53) && fraction_trimmed <= 22) {
      // Clinger's case, as exact_decimal_to_double takes it.
      const auto d = static_cast<double>(w_trimmed);
      const double exact = fraction_trimmed == 0 ? d : d / decimal_double_detail::kExactPowers[fraction_trimmed];
      value = negative ? -exact : exact;
    } else if (const auto exact = exact_decimal_to_double(w, -fraction)) {
      value = negative ? -*exact : *exact;
    }
  }
  if (!value) value = json_decimal_to_double(text.substr(start, p - start));
  if (!value) return std::nullopt;
  // Beyond the float range: the full reader refuses it.
  const std::optional<float> stored = stored_f32(*value);
  if (stored) at = p;
  return stored;
}

inline bool take(std::string_view text, std::size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

}  // namespace uv_list_scan_detail

// Reads the list at the start of `text` into `out` (cleared first) and
// returns the length of its text, or nullopt when it is not in the exact
// form (`out` then holds no meaning).
inline std::optional<std::size_t> scan_compact_uv_list(std::string_view text, std::vector<Vector2>& out) {
  using namespace uv_list_scan_detail;
  out.clear();
  std::size_t at = 0;
  if (!take(text, at, "[")) return std::nullopt;
  if (take(text, at, "]")) return at;
  while (true) {
    if (!take(text, at, "{\"x\":")) return std::nullopt;
    const auto x = scan_f32(text, at);
    if (!x || !take(text, at, ",\"y\":")) return std::nullopt;
    const auto y = scan_f32(text, at);
    if (!y || !take(text, at, "}")) return std::nullopt;
    out.push_back(Vector2{*x, *y});
    if (take(text, at, "]")) return at;
    if (!take(text, at, ",")) return std::nullopt;
  }
}

}  // namespace rulka::format
