// Number text and English plural rules.
//
// Plural categories follow the CLDR rules for English, computed on the
// number as it is printed (its operands i = integer digits, v = count of
// visible fraction digits):
//   cardinal  one:  i = 1 and v = 0             other: everything else
//   ordinal   one:  n % 10 = 1 and n % 100 != 11
//             two:  n % 10 = 2 and n % 100 != 12
//             few:  n % 10 = 3 and n % 100 != 13  other: everything else

#include <algorithm>
#include <charconv>
#include <cmath>

#include "rulka/localization/fluent_bundle.hpp"

namespace rulka::fluent {

namespace {
// Intl.NumberFormat accepts at most 100 fraction digits; so do we.
constexpr std::uint32_t kMaxFractionDigits = 100;
}  // namespace

std::string format_number(double value, const NumberOptions& options) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";

  const std::uint32_t min_fraction = std::min(options.minimum_fraction_digits, kMaxFractionDigits);
  // The shortest fixed form that reads back to the same value: at most 309
  // integer digits, or about 330 characters for a subnormal.
  char buffer[512];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return "NaN";  // cannot happen with this buffer size
  std::string text(buffer, result.ptr);

  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.erase(0, 1);
  const std::size_t point = text.find('.');
  std::string integer = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

  if (options.maximum_fraction_digits) {
    // Round the decimal digits half away from zero, as Intl.NumberFormat does.
    const std::size_t max_fraction =
        std::max(min_fraction, std::min(*options.maximum_fraction_digits, kMaxFractionDigits));
    if (fraction.size() > max_fraction) {
      const bool round_up = fraction[max_fraction] >= '5';
      fraction.resize(max_fraction);
      if (round_up) {
        std::string digits = integer + fraction;
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
          digits.insert(digits.begin(), '1');
        } else {
          ++digits[i - 1];
        }
        integer = digits.substr(0, digits.size() - fraction.size());
        fraction = digits.substr(digits.size() - fraction.size());
      }
    }
  }

  while (fraction.size() > min_fraction && fraction.back() == '0') fraction.pop_back();
  if (fraction.size() < min_fraction) fraction.append(min_fraction - fraction.size(), '0');

  const std::uint32_t min_integer = std::clamp<std::uint32_t>(options.minimum_integer_digits, 1, 21);
  if (integer.size() < min_integer) integer.insert(0, min_integer - integer.size(), '0');

  if (options.use_grouping && integer.size() > 3) {
    std::string grouped;
    for (std::size_t i = 0; i < integer.size(); ++i) {
      if (i != 0 && (integer.size() - i) % 3 == 0) grouped.push_back(',');
      grouped.push_back(integer[i]);
    }
    integer = std::move(grouped);
  }

  std::string out;
  if (negative) out.push_back('-');
  out += integer;
  if (!fraction.empty()) {
    out.push_back('.');
    out += fraction;
  }
  return out;
}

std::string_view plural_category_name(PluralCategory category) {
  switch (category) {
    case PluralCategory::zero: return "zero";
    case PluralCategory::one: return "one";
    case PluralCategory::two: return "two";
    case PluralCategory::few: return "few";
    case PluralCategory::many: return "many";
    case PluralCategory::other: return "other";
  }
  return "other";
}

PluralCategory english_plural_category(std::string_view formatted, bool ordinal) {
  if (!formatted.empty() && formatted.front() == '-') formatted.remove_prefix(1);
  const std::size_t point = formatted.find('.');
  const std::string_view integer_text = formatted.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : formatted.substr(point + 1);

  std::string integer;
  for (const char c : integer_text) {
    if (c >= '0' && c <= '9') {
      integer.push_back(c);
    } else if (c != ',') {
      return PluralCategory::other;  // NaN, Infinity
    }
  }
  const std::size_t first_nonzero = integer.find_first_not_of('0');
  integer = first_nonzero == std::string::npos ? std::string("0") : integer.substr(first_nonzero);

  if (!ordinal) {
    return integer == "1" && fraction.empty() ? PluralCategory::one : PluralCategory::other;
  }
  if (fraction.find_first_not_of('0') != std::string_view::npos) return PluralCategory::other;
  const int last_two = std::stoi(integer.size() > 2 ? integer.substr(integer.size() - 2) : integer);
  const int last = last_two % 10;
  if (last == 1 && last_two != 11) return PluralCategory::one;
  if (last == 2 && last_two != 12) return PluralCategory::two;
  if (last == 3 && last_two != 13) return PluralCategory::few;
  return PluralCategory::other;
}

}  // namespace rulka::fluent
