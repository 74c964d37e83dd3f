/*
 * Checks that invalid UTF-8 is repaired in place, in a nested string and in a member name.
 */
#include "text/text_repair.hpp"

#include <gtest/gtest.h>

namespace rulka::format {
namespace RULKA_UNITY_ID {

TEST(TextRepair, RepairsStringsAndNamesInATree) {
  JsonValue tree(
      JsonObject{{"ok", JsonValue(JsonArray{JsonValue("a\xFF"), JsonValue(1.5)})}, {"b\xFE", JsonValue("fine")}});
  EXPECT_TRUE(replace_invalid_utf8(tree));
  // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8.
  const JsonValue want(JsonObject{{"ok", JsonValue(JsonArray{JsonValue("a\xEF\xBF\xBD"), JsonValue(1.5)})},
                                  {"b\xEF\xBF\xBD", JsonValue("fine")}});
  EXPECT_EQ(tree, want);
  // The replacement is itself valid, so a second pass reports no change.
  EXPECT_FALSE(replace_invalid_utf8(tree));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
