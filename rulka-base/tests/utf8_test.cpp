#include "rulka/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(Utf8WithReplacements, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"a\x80"
       "b",
       "a" + r + "b"},      // a lone continuation byte
      {"\xF5\x80", r + r},  // no sequence starts with F5
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
      {"caf\xE9", "caf" + r},
      {"\xE2\x82", r},
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xED\xA0\x80", r + r + r},          // a surrogate is no scalar value
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF0\x9F\x98", r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_with_replacements(c.in), c.want) << c.in;
    // The code points read the same way: written back they give the same text.
    std::string written;
    for (char32_t cp : utf8_code_points(c.in)) append_utf8(written, cp);
    EXPECT_EQ(written, c.want) << c.in;
  }
  EXPECT_EQ(utf8_code_points("+\xC3\xA9\xF0\x9F\x98\x80"), (std::u32string{U'+', U'\u00E9', U'\U0001F600'}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
