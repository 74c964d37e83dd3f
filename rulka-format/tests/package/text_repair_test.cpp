#include "text/text_repair.hpp"

#include <gtest/gtest.h>

namespace rulka::format {
namespace RULKA_UNITY_ID {

TEST(TextRepair, EachMaximalInvalidSequenceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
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
  for (const Case& c : cases) EXPECT_EQ(utf8_with_replacements(c.in), c.want) << c.in;
}

TEST(TextRepair, RepairsStringsAndNamesInATree) {
  JsonValue tree(
      JsonObject{{"ok", JsonValue(JsonArray{JsonValue("a\xFF"), JsonValue(1.5)})}, {"b\xFE", JsonValue("fine")}});
  EXPECT_TRUE(replace_invalid_utf8(tree));
  const JsonValue want(JsonObject{{"ok", JsonValue(JsonArray{JsonValue("a\xEF\xBF\xBD"), JsonValue(1.5)})},
                                  {"b\xEF\xBF\xBD", JsonValue("fine")}});
  EXPECT_EQ(tree, want);
  EXPECT_FALSE(replace_invalid_utf8(tree));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
