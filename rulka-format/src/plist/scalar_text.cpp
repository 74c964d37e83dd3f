/*
 * Turns the text of property list scalars into integers, reals and dates. The three public parsers
 * trim surrounding whitespace first, then accept the text only when all of it fits the expected
 * form; failure is an empty optional without a message. Dates become seconds counted from the
 * start of 2001, by way of a day count from 1970. Nothing is kept between calls.
 */
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "plist/parsers.hpp"

namespace rulka::format {
namespace {

std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Takes digits only, so a sign or space inside a date field fails. Overflow is not checked: the
// callers here pass two or four digits.
bool parse_digits(std::string_view text, unsigned& value) {
  value = 0;
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

std::optional<PlistInteger> parse_plist_integer_text(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size test wants something after the prefix: "0x" alone stays decimal and fails below,
  // where reading ends at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // The type is unsigned, so from_chars takes no minus here and a second sign, as in "--5", is
  // refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // "-0" becomes plain 0, so zero has a single form.
  if (!negative || magnitude == 0) return PlistInteger{magnitude, false};
  // The lowest value let through is -9223372036854775808, whose magnitude is exactly 2 to the
  // 63rd.
  if (magnitude > std::uint64_t{1} << 63) return std::nullopt;
  return PlistInteger{magnitude, true};
}

std::optional<double> parse_plist_real_text(std::string_view text, bool allow_special) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  if (equals_ignoring_case(text, "nan")) {
    if (!allow_special) return std::nullopt;
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    if (!allow_special) return std::nullopt;
    value = std::numeric_limits<double>::infinity();
  } else {
    // from_chars also reads forms such as "nan(1)"; this filter keeps them out whatever
    // allow_special says.
    for (const char c : text) {
      if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
        return std::nullopt;
      }
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    // from_chars leaves value unchanged when out of range, so the result is set here: 1e400 gives
    // infinity, 1e-400 gives zero.
    if (ec == std::errc::result_out_of_range) {
      // Past the double range in either direction: keep the sign of the
      // magnitude the text asked for.
      const std::size_t e = text.find_first_of("eE");
      const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{}) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

// Counts days from 1970-01-01, with years starting in March so that the leap day comes last. For
// 2001-01-01 the year becomes 2000, era 5, yoe 0 and doy 306: 5 * 146097 + 306 - 719468 = 11323.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Division rounds toward zero, so a negative year is shifted first to round down. January of
  // year 0 becomes year -1, era -1, yoe 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<double> parse_plist_iso_date(std::string_view text) {
  text = trim(text);
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!parse_digits(text.substr(0, 4), year) || !parse_digits(text.substr(5, 2), month) ||
      !parse_digits(text.substr(8, 2), day) || !parse_digits(text.substr(11, 2), hour) ||
      !parse_digits(text.substr(14, 2), minute) || !parse_digits(text.substr(17, 2), second)) {
    return std::nullopt;
  }
  // Second 60, the leap second, is accepted and lands on the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  constexpr std::int64_t kDays1970To2001 = 11323;
  const std::int64_t days = days_from_civil(year, month, day) - kDays1970To2001;
  // Dates before 2001 come out negative: 2000-12-31T23:59:59Z is -86400 + 86399 = -1.
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second);
}

}  // namespace rulka::format
