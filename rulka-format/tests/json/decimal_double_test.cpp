// The exact decimal conversion against std::from_chars, bit for bit, on both
// sides of its decision (exact here, or left to from_chars).
#include "json/decimal_double.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rulka::format {
namespace RULKA_UNITY_ID {

std::optional<double> from_chars_double(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Returns an empty string when both agree, else what differs.
std::string disagreement(const std::string& text) {
  const auto expected = from_chars_double(text);
  const auto got = json_decimal_to_double(text);
  if (expected.has_value() != got.has_value()) return text + ": refused by one side only";
  if (expected && std::bit_cast<std::uint64_t>(*expected) != std::bit_cast<std::uint64_t>(*got)) {
    char a[40];
    char b[40];
    *std::to_chars(a, a + 39, *expected).ptr = 0;
    *std::to_chars(b, b + 39, *got).ptr = 0;
    return text + ": from_chars " + a + ", here " + b;
  }
  return {};
}

TEST(DecimalToDouble, AgreesWithFromCharsOnChosenTexts) {
  const std::vector<std::string> texts = {
      // Short, as the writer gives whole and simple values.
      "0.0", "-0.0", "1.0", "-1.0", "0.5", "0.25", "2.5e3", "1E2", "1e+2", "0e0", "-0e5", "0.000e-3",
      // Floats widened, in their shortest double form.
      "0.10000000149011612", "0.6499999761581421", "1.350000023841858", "0.0010000000474974513",
      "0.000009999999747378752", "3.4028234663852886e38", "1.1754943508222875e-38", "1.401298464324817e-45",
      // Halfway between two doubles: ties go to the even one.
      "9007199254740993.0", "9007199254740995.0", "90071992547409930e-1", "18014398509481986.0", "9007199254740993e3",
      "1.8014398509481985e16",
      // Clinger's limits and just past them.
      "9007199254740992e22", "9007199254740992e23", "1e22", "1e23", "1e-22", "1e-23", "123456789012345e-22",
      "9007199254740993e-22", "9999999999999999999e-22", "9999999999999999999e19", "1234567890123456789e-21",
      // More digits than fit, subnormals, extremes, out of range.
      "12345678901234567890.5", "0.12345678901234567890123", "4.9406564584124654e-324", "5e-324", "2e-324",
      "2.2250738585072014e-308", "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623159e308", "1e309",
      "1e-400", "-1e309", "1e-99999999999", "1e99999999999", "0e99999999999", "100000000000000000000000.0",
      "0.00000000000000000000000000001"};
  for (const std::string& text : texts) EXPECT_EQ(disagreement(text), "") << text;
}

TEST(DecimalToDouble, AgreesWithFromCharsOnRandomTexts) {
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 22);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_int_distribution<int> wide_exponent(-340, 320);
  int failures = 0;
  auto check = [&](const std::string& text) {
    const std::string why = disagreement(text);
    if (!why.empty() && ++failures <= 10) ADD_FAILURE() << why;
  };
  for (int i = 0; i < 40000; ++i) {
    // Digits with a point somewhere, an exponent or both.
    std::string digits;
    const int n = length(random);
    for (int d = 0; d < n; ++d) digits += static_cast<char>('0' + digit(random));
    const int point = std::uniform_int_distribution<int>(1, n)(random);
    std::string text = (random() & 1) ? "-" : "";
    std::string integer = digits.substr(0, static_cast<std::size_t>(point));
    while (integer.size() > 1 && integer[0] == '0') integer.erase(0, 1);  // JSON: no leading zeros
    text += integer;
    const bool fraction = point < n || (random() & 1);
    if (fraction) text += "." + (point < n ? digits.substr(static_cast<std::size_t>(point)) : std::string("0"));
    if (!fraction || (random() & 1)) {
      text += (random() & 1) ? "e" : "E";
      text += std::to_string(i % 8 == 0 ? wide_exponent(random) : exponent(random));
    }
    check(text);
  }
  for (int i = 0; i < 20000; ++i) {
    // Shortest forms of random doubles and of floats widened (stored UVs).
    const double d = std::bit_cast<double>(random());
    const double f = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    for (const double value : {d, f}) {
      if (!std::isfinite(value)) continue;
      char buffer[64];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
      check(std::string(buffer, end));
      const auto plain = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
      std::string text(buffer, plain);
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      check(text);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(DecimalToDouble, ExactWhereMachineIntegersSuffice) {
  struct Case {
    std::uint64_t w;
    int e;
    bool exact;
  };
  const std::vector<Case> cases = {
      {1, 0, true},
      {std::uint64_t{1} << 53, 22, true},
      {1, -22, true},
      {(std::uint64_t{1} << 53) + 1, 19, true},   // multiplied in 128 bits
      {(std::uint64_t{1} << 53) + 1, -17, true},  // divided in 128 bits
      {9'999'999'999'999'999'999u, -22, false},   // too few quotient bits
      {(std::uint64_t{1} << 53) + 1, 20, false},
      {(std::uint64_t{1} << 53) + 1, -23, false},
      {1, 23, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exact_decimal_to_double(c.w, c.e).has_value(), c.exact) << c.w << "e" << c.e;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
