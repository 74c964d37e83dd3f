#include <gtest/gtest.h>

#include <string>

#include "rulka/localization/localizer.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// CRLF line ends throughout, so the tests below also show that no carriage return leaks into
// formatted text.
const char* const kResource =
    "# Test resource\r\n"
    "grid-rotate-axis = Rotate { $axis }  { $angle }\r\n"
    "toolbar-grid-summary = 1/{ $subdivision } · { $angle }\r\n"
    "primitive-create-summary = Create { $name } ({ $segments })\r\n"
    "toolbar-cylinder = Cylinder\r\n"
    "plain = Plain text\r\n"
    "greeting = Hello { $name }\r\n"
    "files = { $count ->\r\n"
    "    [one] one file\r\n"
    "   *[other] { $count } files\r\n"
    "}\r\n"
    "attributes-only =\r\n"
    "    .title = Title\r\n"
    "-term = Term\r\n";

Localizer make() {
  auto localizer = Localizer::from_resource(kResource);
  EXPECT_TRUE(localizer.has_value()) << (localizer ? "" : localizer.error());
  return std::move(*localizer);
}

TEST(Localizer, MissingIdsRenderBracketed) {
  const Localizer localizer = make();
  EXPECT_EQ(tr(localizer, "nothing-here"), "\u27E6nothing-here\u27E7");
  EXPECT_EQ(tr(localizer, ""), "\u27E6\u27E7");
  EXPECT_EQ(tr(localizer, "attributes-only"), "\u27E6attributes-only\u27E7");
  // A term cannot be fetched as a message, neither by its bare id nor with the hyphen.
  EXPECT_EQ(tr(localizer, "term"), "\u27E6term\u27E7");
  EXPECT_EQ(tr(localizer, "-term"), "\u27E6-term\u27E7");
  EXPECT_EQ(tr(localizer, "Plain"), "\u27E6Plain\u27E7");  // ids are case-sensitive
}

TEST(Localizer, FallbackOnlyForIdsTheBundleLacks) {
  const Localizer localizer = make();
  EXPECT_EQ(tr_or_fallback(localizer, "nothing-here", "Align to Face"), "Align to Face");
  EXPECT_EQ(tr_or_fallback(localizer, "nothing-here", ""), "");
  EXPECT_EQ(tr_or_fallback(localizer, "plain", "ignored"), "Plain text");
  // A message without a value still counts as present.
  EXPECT_EQ(tr_or_fallback(localizer, "attributes-only", "ignored"), "\u27E6attributes-only\u27E7");
  EXPECT_TRUE(has_message(localizer, "attributes-only"));
  EXPECT_FALSE(has_message(localizer, "term"));
}

TEST(Localizer, FormatsNamedArguments) {
  const Localizer localizer = make();
  EXPECT_EQ(tr_with_string(localizer, "greeting", "name", "Box"), "Hello Box");
  EXPECT_EQ(tr_with_number(localizer, "files", "count", 1), "one file");
  EXPECT_EQ(tr_with_number(localizer, "files", "count", 0), "0 files");
  // The largest 32-bit unsigned value must come out without a sign, an exponent or grouping
  // commas.
  EXPECT_EQ(tr_with_number(localizer, "files", "count", 4294967295u), "4294967295 files");

  MessageArguments arguments{{"name", "first"}};
  arguments.set("name", "second");  // replaces
  EXPECT_EQ(arguments.size(), 1u);
  EXPECT_EQ(format_message(localizer, "greeting", arguments), "Hello second");
}

TEST(Localizer, MissingArgumentsStillGiveText) {
  const Localizer localizer = make();
  EXPECT_EQ(tr(localizer, "greeting"), "Hello {$name}");
  EXPECT_EQ(tr_with_string(localizer, "greeting", "other", "x"), "Hello {$name}");
  // Without a count the selector matches no variant, so the default one is used, and the placeable
  // inside it shows the missing argument's name.
  EXPECT_EQ(tr(localizer, "files"), "{$count} files");
}

TEST(MessageArguments, KeptOrderedByName) {
  MessageArguments arguments;
  arguments.set("z", 1);
  arguments.set("a", "text");
  arguments.set("m", 2.5);
  std::string names;
  for (const auto& [name, value] : arguments) names += name;
  EXPECT_EQ(names, "amz");
  // find returns null for an unknown name, so this check must stop the test before the pointer is
  // used.
  ASSERT_NE(arguments.find("m"), nullptr);
  EXPECT_TRUE(arguments.find("m")->is_number());
  EXPECT_EQ(arguments.find("m")->number(), 2.5);
  EXPECT_EQ(arguments.find("a")->text(), "text");
  EXPECT_EQ(arguments.find("b"), nullptr);
}

TEST(Localizer, BrokenResourcesAreRejectedWithEveryError) {
  const auto unparsable = Localizer::from_resource("a = 1\r\nb 2\r\nc = { $x\r\n");
  ASSERT_FALSE(unparsable.has_value());
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(unparsable.error().rfind("the embedded English Fluent resource must parse", 0), 0u);
  EXPECT_NE(unparsable.error().find("line 2"), std::string::npos);
  EXPECT_NE(unparsable.error().find("line 4"), std::string::npos);

  const auto duplicated = Localizer::from_resource("a = 1\r\nb = 2\r\na = 3\r\n");
  ASSERT_FALSE(duplicated.has_value());
  EXPECT_EQ(duplicated.error().rfind("the English Fluent resource must not contain duplicate messages", 0), 0u);
  EXPECT_NE(duplicated.error().find("line 3: \"a\""), std::string::npos);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
