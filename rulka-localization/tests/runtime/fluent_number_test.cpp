/*
 * Pins the text that format_number gives a double and the plural category that
 * english_plural_category reads from such a text. The categories are tested on strings rather than
 * doubles because the written digits matter: 1 and 1.0 are equal numbers but fall into different
 * categories. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "rulka/localization/fluent_bundle.hpp"

namespace rulka::fluent {
namespace RULKA_UNITY_ID {

TEST(FluentNumber, DefaultTextIsShortestRoundTripWithoutExponentOrGrouping) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {4, "4"},
      {1000, "1000"},
      {4294967295.0, "4294967295"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.75, "-2.75"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  // Comparing texts rather than doubles lets the NaN row match and tells -0 from 0, which are
  // equal as numbers.
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
  // Every text reads back to the same value.
  for (const double v : {0.1 + 0.2, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308}) {
    const std::string text = format_number(v);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
}

TEST(FluentNumber, OptionsPadRoundAndGroup) {
  NumberOptions two_decimals;
  two_decimals.minimum_fraction_digits = 2;
  EXPECT_EQ(format_number(1.5, two_decimals), "1.50");
  // The minimum only pads: a third digit is neither cut nor rounded.
  EXPECT_EQ(format_number(1.125, two_decimals), "1.125");

  NumberOptions at_most_one;
  at_most_one.maximum_fraction_digits = 1;
  // The double nearest 0.95 lies slightly below it, so the result 1 shows that the shortest
  // decimal digits are rounded, not the binary value. Below, -1.25 gives -1.3, so a tie goes away
  // from zero, not to the even digit.
  EXPECT_EQ(format_number(0.95, at_most_one), "1");
  EXPECT_EQ(format_number(-1.25, at_most_one), "-1.3");
  EXPECT_EQ(format_number(7, at_most_one), "7");

  NumberOptions grouped;
  grouped.use_grouping = true;
  EXPECT_EQ(format_number(999, grouped), "999");
  EXPECT_EQ(format_number(1000, grouped), "1,000");
  EXPECT_EQ(format_number(-12345678.5, grouped), "-12,345,678.5");
}

TEST(FluentNumber, EnglishPluralCategories) {
  struct Case {
    const char* text;
    bool ordinal;
    PluralCategory category;
  };
  // Ordinals ending in 11, 12 or 13 are other despite their last digit; 1,101 ends in 01 and is
  // one again, its comma ignored.
  const Case cases[] = {
      {"1", false, PluralCategory::one},     {"-1", false, PluralCategory::one},
      {"0", false, PluralCategory::other},   {"2", false, PluralCategory::other},
      {"1.0", false, PluralCategory::other}, {"1.5", false, PluralCategory::other},
      {"01", false, PluralCategory::one},    {"1,001", false, PluralCategory::other},
      {"NaN", false, PluralCategory::other}, {"1", true, PluralCategory::one},
      {"21", true, PluralCategory::one},     {"11", true, PluralCategory::other},
      {"2", true, PluralCategory::two},      {"12", true, PluralCategory::other},
      {"3", true, PluralCategory::few},      {"113", true, PluralCategory::other},
      {"4", true, PluralCategory::other},    {"1,101", true, PluralCategory::one},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(english_plural_category(c.text, c.ordinal), c.category) << c.text << (c.ordinal ? " ordinal" : "");
  }
  EXPECT_EQ(plural_category_name(PluralCategory::few), "few");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::fluent
