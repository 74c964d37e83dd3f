/*
 * Checks the JSON text layer in both directions: how numbers and trees are printed, and how text
 * is parsed, skipped or refused. Numbers get the most attention, since the parsed kind (unsigned,
 * signed or double) depends on how the text is spelled, and the printer has to choose a spelling
 * that keeps it. Several tests therefore print a value and parse it back. Failures are compared by
 * message, line and column, so a change of wording or of the reported place breaks them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rulka/format/json/json.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

// A whole double keeps ".0" because "14" would parse back as an unsigned integer. The three floats
// widened to double need up to 17 digits, since the nearest double to 0.1 is a different value
// from 0.1f.
TEST(JsonNumbers, FloatsPrintShortestWithAFraction) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {static_cast<double>(0.65f), "0.6499999761581421"},
      {static_cast<double>(1.35f), "1.350000023841858"},
      {14.0, "14.0"},
      {1e20, "1e20"},
      {1.5e-7, "1.5e-7"},
      {123456789.0, "123456789.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_json_f64(c.value), c.text);
    auto back = parse_json(c.text);
    ASSERT_TRUE(back);
    // std::get throws unless the text was parsed as a double, so this checks the kind as well as
    // the value. It can't tell -0.0 from 0.0, which compare equal; the text comparison above does
    // that.
    EXPECT_EQ(std::get<double>(back->value), c.value) << c.text;
  }
  // JSON has no spelling for NaN or infinity, so both are written as null and the original value
  // can't be read back.
  EXPECT_EQ(format_json_f64(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(format_json_f64(-std::numeric_limits<double>::infinity()), "null");
}

// The shortest form is measured against neighbouring floats, not doubles: 0.1f gives "0.1" here,
// but "0.10000000149011612" once widened.
TEST(JsonNumbers, ThirtyTwoBitFloatsHaveTheirOwnShortestForm) {
  EXPECT_EQ(format_json_f32(0.1f), "0.1");
  EXPECT_EQ(format_json_f32(1.0f), "1.0");
  EXPECT_EQ(format_json_f32(0.25f), "0.25");
  EXPECT_EQ(format_json_f32(std::numeric_limits<float>::infinity()), "null");
}

// The float writer finds its digits without to_chars; what to_chars prints,
// made JSON, is what it must give.
std::string float_text_through_to_chars(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Called without a format, to_chars picks the shorter of plain and exponent notation, and plain
  // on a tie. What follows only changes the spelling of that choice.
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  const std::size_t e = text.find('e');
  // With no exponent, a whole number gains ".0", so "999" becomes "999.0"; text that already has a
  // point stays as it is.
  if (e == std::string::npos) return text.find('.') == std::string::npos ? text + ".0" : text;
  std::string power = text.substr(e + 1);
  const bool negative = power[0] == '-';
  // to_chars writes a sign and at least two exponent digits. The plus sign and leading zeros are
  // dropped, turning "1e+20" into "1e20" and "1e-07" into "1e-7".
  if (power[0] == '+' || power[0] == '-') power.erase(0, 1);
  while (power.size() > 1 && power[0] == '0') power.erase(0, 1);
  return text.substr(0, e + 1) + (negative ? "-" : "") + power;
}

TEST(JsonNumbers, ThirtyTwoBitFloatsPrintAsToCharsDoes) {
  struct Case {
    float value;
    const char* text;
  };
  // Notation is chosen by the length of the to_chars form, before the exponent is shortened. 0.001
  // ties with "1e-03" at five characters and stays plain, although "1e-3" would be shorter; 0.0001
  // has six against five and becomes "1e-4".
  const std::vector<Case> cases = {
      {-0.0f, "-0.0"},
      {999.0f, "999.0"},
      {1000.0f, "1000.0"},
      {-0.5f, "-0.5"},
      {1e-7f, "1e-7"},    // exponent notation is shorter
      {0.001f, "0.001"},  // a tie keeps plain notation
      {0.0001f, "1e-4"},
      {1.5e-5f, "1.5e-5"},
      {33554448.0f, "33554448.0"},  // plain shows the whole number, not "33554450"
      {1e20f, "1e20"},
      {16777216.0f, "16777216.0"},
      {3.4028235e38f, "3.4028235e38"},
      {1e-45f, "1e-45"},  // the least subnormal
      {1.1754944e-38f, "1.1754944e-38"},
      {0.3f, "0.3"},
      {123.456f, "123.456"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  // The helper is held to the same table as the writer, because the sweep below relies on it as
  // the reference.
  for (const Case& c : cases) {
    EXPECT_EQ(format_json_f32(c.value), c.text) << c.text;
    EXPECT_EQ(float_text_through_to_chars(c.value), c.text) << c.text;
  }
  // Floats spread over every exponent, both signs and subnormals; every
  // float was compared once while the writer was made.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 20'011) {
    // Three neighbouring bit patterns are tried at each of 214631 starting points, about 644000
    // floats. The outer counter has 64 bits because a 32-bit one would wrap and never pass the
    // limit. The last start lies 6365 below that limit, so adding 2 does not overflow the cast.
    for (std::uint32_t near = 0; near < 3; ++near) {
      const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits) + near);
      ASSERT_EQ(format_json_f32(value), float_text_through_to_chars(value)) << std::hexfloat << value;
    }
  }
}

// Sorting is by byte, so "B" precedes "b". Quote, backslash and control characters are escaped,
// while the slash and é pass through unchanged. The largest 64-bit unsigned value must keep all
// its digits, which a double could not hold.
TEST(JsonPrint, CompactSortedAndEscaped) {
  JsonObject inner;
  inner["b"] = JsonValue(true);
  inner["B"] = JsonValue(nullptr);
  JsonObject root;
  root["paintGrid"] = JsonValue(std::int64_t{-3});
  root["materialID"] = JsonValue(std::uint64_t{18446744073709551615ull});
  root["text"] = JsonValue("q\"\\\n\x01/é");
  root["list"] = JsonValue(JsonArray{JsonValue(1.0), JsonValue(JsonObject{}), JsonValue(JsonArray{})});
  root["nested"] = JsonValue(std::move(inner));
  EXPECT_EQ(print_json(JsonValue(std::move(root))),
            "{\"list\":[1.0,{},[]],\"materialID\":18446744073709551615,\"nested\":{\"B\":null,\"b\":true},"
            "\"paintGrid\":-3,\"text\":\"q\\\"\\\\\\n\\u0001/é\"}");
}

// Integers without a minus sign are unsigned, negative ones signed, and those outside 64 bits fall
// back to double. A fraction or an exponent makes a double even when the value is whole. "-0" is a
// double too, as an integer would lose the sign, and 1e-400 underflows to zero without an error.
TEST(JsonParse, NumbersKeepTheirKind) {
  auto value = parse_json(
      "[0, 7, -7, 2.0, 2e0, 18446744073709551615, 18446744073709551616, -9223372036854775808, "
      "-9223372036854775809, -0, 1e-400]");
  ASSERT_TRUE(value);
  const auto& a = std::get<JsonArray>(value->value);
  EXPECT_EQ(std::get<std::uint64_t>(a[0].value), 0u);
  EXPECT_EQ(std::get<std::uint64_t>(a[1].value), 7u);
  EXPECT_EQ(std::get<std::int64_t>(a[2].value), -7);
  EXPECT_EQ(std::get<double>(a[3].value), 2.0);
  EXPECT_EQ(std::get<double>(a[4].value), 2.0);
  EXPECT_EQ(std::get<std::uint64_t>(a[5].value), 18446744073709551615ull);
  EXPECT_EQ(std::get<double>(a[6].value), 18446744073709551616.0);
  EXPECT_EQ(std::get<std::int64_t>(a[7].value), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(std::get<double>(a[8].value), -9223372036854775809.0);
  EXPECT_TRUE(std::signbit(std::get<double>(a[9].value)));
  EXPECT_EQ(std::get<double>(a[10].value), 0.0);
}

// The surrogate pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
// bytes in UTF-8. Decoding the halves separately would give invalid UTF-8.
TEST(JsonParse, StringsResolveEscapes) {
  auto value = parse_json(R"(["a\u00e9\ud83d\ude00\/\b\f\n\r\t", "plain"])");
  ASSERT_TRUE(value);
  const auto& a = std::get<JsonArray>(value->value);
  EXPECT_EQ(std::get<std::string>(a[0].value), "a\xC3\xA9\xF0\x9F\x98\x80/\b\f\n\r\t");
  EXPECT_EQ(std::get<std::string>(a[1].value), "plain");
}

TEST(JsonParse, RepeatedKeyInAFreeValueKeepsTheLast) {
  auto value = parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(value);
  EXPECT_EQ(std::get<std::uint64_t>(std::get<JsonObject>(value->value).at("a").value), 2u);
}

// Values are compared, not texts, because the printer may spell a number differently from the
// input, as with -1.0e-300.
TEST(JsonParse, RoundTripsThroughThePrinter) {
  const std::string text =
      R"({"a":[1,-2,3.5,"x",true,false,null,{}],"b":{"c":[[]],"d":"\u001f"},"e":1e300,"f":-1.0e-300})";
  auto value = parse_json(text);
  ASSERT_TRUE(value);
  auto again = parse_json(print_json(*value));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *value);
}

TEST(JsonParse, MalformedTextFailsWithPlace) {
  struct Case {
    std::string text;
    std::string message;
    std::size_t line;
    std::size_t column;
  };
  // Lines and columns count from 1. Text that ends too early is reported one past its last
  // character, so "nul" gives column 4. A bad escape is reported at its backslash and an
  // out-of-range number at its first digit. In the last case the column restarts on the third
  // line, where the second comma is the fifth character.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value", 1, 1},
      {"   ", "EOF while parsing a value", 1, 4},
      {"nul", "EOF while parsing a value", 1, 4},
      {"nulx", "expected ident", 1, 4},
      {"tru", "EOF while parsing a value", 1, 4},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{1:2}", "key must be a string", 1, 2},
      {"[1,2", "EOF while parsing a list", 1, 5},
      {"{\"a\":1", "EOF while parsing an object", 1, 7},
      {"\"abc", "EOF while parsing a string", 1, 5},
      {"\"a\\x\"", "invalid escape", 1, 3},
      {"\"\\ud800\"", "lone leading surrogate in hex escape", 1, 2},
      {"\"\\udc00\"", "invalid unicode code point", 1, 2},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\xC3(\"", "invalid unicode code point", 1, 2},
      {"01", "invalid number", 1, 2},
      {"-", "invalid number", 1, 2},
      {"1.", "invalid number", 1, 3},
      {"1e", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 1},
      {"+1", "expected value", 1, 1},
      {"[1]x", "trailing characters", 1, 4},
      {"{\n  \"a\": [1,\n  2,, 3]}", "expected value", 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = parse_json(c.text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, c.message);
    EXPECT_EQ(value.error().line, c.line);
    EXPECT_EQ(value.error().column, c.column);
  }
}

// The limit is inclusive: exactly kMaxJsonDepth open arrays parse, and one more is refused.
TEST(JsonParse, NestingIsLimited) {
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_json(ok));
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  auto refused = parse_json(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
  // A skipped value is bounded the same way.
  const std::string brackets(100000, '[');
  // The brackets are never closed, so the depth error has to come before the reader gets to the
  // end of the text.
  JsonReader reader(brackets);
  auto skipped = reader.skip_value();
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message, "recursion limit exceeded");
}

TEST(JsonError, TextCarriesLineAndColumn) {
  EXPECT_EQ(json_error_text(JsonError{"missing field `x`", 3, 7}), "missing field `x` at line 3 column 7");
  EXPECT_EQ(json_error_text(JsonError{"missing field `x`", 0, 0}), "missing field `x`");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
