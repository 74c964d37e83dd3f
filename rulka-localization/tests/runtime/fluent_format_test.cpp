/*
 * Checks how parsed Fluent text becomes strings and which errors come with it. The fixture parses
 * one shared resource into a fresh bundle before each of its tests, and its format() helper finds
 * a message there and returns the text together with the errors. Tables of cases cover successful
 * results and fallbacks, and separate tests cover reference cycles and the limit on expansion. The
 * last two tests build small bundles of their own to check duplicate definitions and the lookup of
 * terms.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rulka/localization/fluent_bundle.hpp"

namespace rulka::fluent {
namespace RULKA_UNITY_ID {

// Shared by the tests of the fixture, so one entry that does not parse, or a repeated id, fails
// them all in SetUp(). The laugh messages each show the one before twice, which doubles the text
// at every step.
const char* const kResource = R"(-brand = Rulka
    .gender = neuter
-thing = { $case ->
   *[nominative] the model
    [genitive] the model’s
}
greeting = Hello, { $name }!
count = { $n } items
brand-name = { -brand }
brand-genitive = Save { -thing(case: "genitive") } changes
term-without-arguments = { -thing }
-greet = Hi { $name }
term-hides-variables = { -greet }
brand-gender = { -brand.gender ->
    [neuter] It
   *[other] They
}
menu = Menu
    .tooltip = Open the menu
menu-tooltip = { menu.tooltip }
menu-missing-attribute = { menu.nothing }
only-attributes =
    .label = Label
refers-to-valueless = { only-attributes }
refers-to-missing = Before { nowhere } after
missing-term = { -nobody }
missing-variable = Count: { $count }
plural = { $count ->
    [0] none
    [one] one file
   *[other] { $count } files
}
exact-before-category = { $count ->
    [one] category
    [1] exact
   *[other] other
}
ordinal = { NUMBER($n, type: "ordinal") ->
    [one] { $n }st
    [two] { $n }nd
    [few] { $n }rd
   *[other] { $n }th
}
text-selector = { $kind ->
    [camera] Camera
   *[other] Item
}
formatted = { NUMBER($n, minimumFractionDigits: 2) }
rounded = { NUMBER($n, maximumFractionDigits: 1) }
grouped = { NUMBER($n, useGrouping: "true") }
padded = { NUMBER($n, minimumIntegerDigits: 3) }
fraction-selects-other = { NUMBER($n, minimumFractionDigits: 1) ->
    [one] one
   *[other] other
}
text-number = { NUMBER($text) }
unknown-function = { PLATFORM() }
cycle-a = A { cycle-b }
cycle-b = B { cycle-a }
self = { self }
laugh-0 = ha
laugh-1 = { laugh-0 }{ laugh-0 }
laugh-2 = { laugh-1 }{ laugh-1 }
laugh-3 = { laugh-2 }{ laugh-2 }
laugh-4 = { laugh-3 }{ laugh-3 }
laugh-5 = { laugh-4 }{ laugh-4 }
laugh-6 = { laugh-5 }{ laugh-5 }
laugh-7 = { laugh-6 }{ laugh-6 }
)";

struct Formatted {
  std::string text;
  std::vector<FormatError> errors;
};

class FluentFormat : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can take a filled
  // bundle for granted.
  void SetUp() override {
    ParseResult parsed = parse_resource(kResource);
    // The message after << is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(parsed.errors.empty()) << describe(parsed.errors.front());
    ASSERT_TRUE(add_resource(bundle_, std::move(parsed.resource)).empty());
  }

  // An unknown id and a message with attributes only both give "<missing>", which differs from the
  // braced fallbacks of the formatter. The pattern is passed with the resource it came from,
  // because its expression indexes refer to that resource.
  Formatted format(const std::string& id, const MessageArguments& arguments = {}) const {
    Formatted out;
    const auto message = find_message(bundle_, id);
    if (!message || !message->message->value) {
      out.text = "<missing>";
      return out;
    }
    out.text = format_pattern(bundle_, *message->resource, *message->message->value, &arguments, out.errors);
    return out;
  }

  Bundle bundle_;
};

struct FormatCase {
  std::string id;
  MessageArguments arguments;
  std::string expected;
};

// Covers the finer rules of selection and numbers. The string "1" is not a number and matches
// neither [0] nor [one], giving "1 files". For the number 1 the exact key [1] beats the category
// [one] although it comes later. Ordinals follow English: 22 is "22nd" and 103 "103rd", but 11 and
// 112 take "th". With one fraction digit required, 1 counts as 1.0 and selects "other". Rounding
// turns 2.25 into 2.3 and 9.96 into 10, and -0.04 keeps its sign as "-0".
TEST_F(FluentFormat, ResolvesPlaceablesWithoutIsolationMarks) {
  const std::vector<FormatCase> cases = {
      {"greeting", {{"name", "Ada"}}, "Hello, Ada!"},
      {"count", {{"n", 4}}, "4 items"},
      {"count", {{"n", 1000}}, "1000 items"},
      {"count", {{"n", 2.5}}, "2.5 items"},
      {"count", {{"n", 0.1}}, "0.1 items"},
      {"count", {{"n", "many"}}, "many items"},
      {"brand-name", {}, "Rulka"},
      {"brand-genitive", {}, "Save the model’s changes"},
      {"term-without-arguments", {}, "the model"},
      {"brand-gender", {}, "It"},
      {"menu-tooltip", {}, "Open the menu"},
      {"plural", {{"count", 0}}, "none"},
      {"plural", {{"count", 1}}, "one file"},
      {"plural", {{"count", 2}}, "2 files"},
      {"plural", {{"count", 1.5}}, "1.5 files"},
      {"plural", {{"count", "1"}}, "1 files"},
      {"exact-before-category", {{"count", 1}}, "exact"},
      {"ordinal", {{"n", 1}}, "1st"},
      {"ordinal", {{"n", 22}}, "22nd"},
      {"ordinal", {{"n", 103}}, "103rd"},
      {"ordinal", {{"n", 11}}, "11th"},
      {"ordinal", {{"n", 112}}, "112th"},
      {"text-selector", {{"kind", "camera"}}, "Camera"},
      {"text-selector", {{"kind", "light"}}, "Item"},
      {"text-selector", {{"kind", 1}}, "Item"},
      {"formatted", {{"n", 3}}, "3.00"},
      {"rounded", {{"n", 2.25}}, "2.3"},
      {"rounded", {{"n", 9.96}}, "10"},
      {"rounded", {{"n", -0.04}}, "-0"},
      {"rounded", {{"n", 2.0}}, "2"},
      {"grouped", {{"n", 1234567}}, "1,234,567"},
      {"padded", {{"n", 7}}, "007"},
      {"fraction-selects-other", {{"n", 1}}, "other"},
      {"text-number", {{"text", "12.5"}}, "12.5"},
  };
  for (const FormatCase& c : cases) {
    const Formatted result = format(c.id, c.arguments);
    EXPECT_EQ(result.text, c.expected) << c.id;
    EXPECT_TRUE(result.errors.empty()) << c.id;
    // Other Fluent formatters may wrap inserted values in these two isolation marks; this one must
    // leave them out.
    EXPECT_EQ(result.text.find("\u2068"), std::string::npos);
    EXPECT_EQ(result.text.find("\u2069"), std::string::npos);
  }
}

struct ErrorCase {
  std::string id;
  MessageArguments arguments;
  std::string expected;
  std::optional<FormatErrorKind> error;  // none: no error expected
};

// A failed placeable is replaced by its source in braces while the text around it is still
// formatted. Without $count the plural message falls to its default variant, where the variable
// fails again, giving "{$count} files".
TEST_F(FluentFormat, FailedPlaceablesFallBackAndAreReported) {
  const std::vector<ErrorCase> cases = {
      {"missing-variable", {}, "Count: {$count}", FormatErrorKind::missing_argument},
      {"refers-to-missing", {}, "Before {nowhere} after", FormatErrorKind::missing_message},
      {"refers-to-valueless", {}, "{only-attributes}", FormatErrorKind::missing_value},
      {"menu-missing-attribute", {}, "{menu.nothing}", FormatErrorKind::missing_attribute},
      {"missing-term", {}, "{-nobody}", FormatErrorKind::missing_term},
      {"unknown-function", {}, "{PLATFORM()}", FormatErrorKind::unknown_function},
      {"text-number", {{"text", "twelve"}}, "{NUMBER()}", FormatErrorKind::bad_function_argument},
      {"plural", {}, "{$count} files", FormatErrorKind::missing_argument},
      {"self", {}, "{???}", FormatErrorKind::cyclic_reference},
      // Inside a term only the term's own arguments are visible, silently.
      {"term-hides-variables", {{"name", "Ada"}}, "Hi {$name}", std::nullopt},
  };
  for (const ErrorCase& c : cases) {
    const Formatted result = format(c.id, c.arguments);
    EXPECT_EQ(result.text, c.expected) << c.id;
    if (c.error) {
      // Stops before front() could be read from an empty list. Only the first error is compared,
      // since one missing argument can be needed in more than one place.
      ASSERT_FALSE(result.errors.empty()) << c.id;
      EXPECT_EQ(result.errors.front().kind, *c.error) << c.id;
    } else {
      EXPECT_TRUE(result.errors.empty()) << c.id;
    }
  }
}

TEST_F(FluentFormat, MutualReferencesStopAtTheCycle) {
  const Formatted result = format("cycle-a");
  EXPECT_EQ(result.text, "A B {???}");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors.front().kind, FormatErrorKind::cyclic_reference);
}

TEST_F(FluentFormat, ExpansionIsBoundedByThePlaceableLimit) {
  // laugh-7 would expand to 2^7 = 128 "ha" through 254 placeables.
  const Formatted result = format("laugh-7");
  // Upper bound of 896 bytes: 256 for 128 times "ha" and 640 for 128 fallbacks of five bytes each.
  EXPECT_LT(result.text.size(), 2u * 128u + 5u * 128u);
  EXPECT_NE(result.text.find("{???}"), std::string::npos);
  ASSERT_FALSE(result.errors.empty());
  // Reaching the limit is the last thing reported, as formatting goes no further after it.
  EXPECT_EQ(result.errors.back().kind, FormatErrorKind::too_many_placeables);
  // Each step needs two placeables plus twice those of the step before: 2, 6, 14, 30, 62. The
  // result is 32 times "ha", or 64 bytes.
  const Formatted small = format("laugh-5");  // 62 placeables: within the limit
  EXPECT_EQ(small.text.size(), 2u * 32u);
  EXPECT_TRUE(small.errors.empty());
}

TEST(FluentBundle, FirstDefinitionWinsAndLaterOnesAreReported) {
  ParseResult parsed = parse_resource("dup = first\ndup = second\n-dup = term\nother = x\n");
  ASSERT_TRUE(parsed.errors.empty());
  Bundle bundle;
  const std::vector<OverridingError> errors = add_resource(bundle, std::move(parsed.resource));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].id, "dup");
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[1].id, "-dup");
  EXPECT_NE(describe(errors[1]).find("line 3"), std::string::npos);
  const auto message = find_message(bundle, "dup");
  ASSERT_TRUE(message.has_value());
  std::vector<FormatError> format_errors;
  // A null argument pointer is accepted for a pattern without variables.
  EXPECT_EQ(format_pattern(bundle, *message->resource, *message->message->value, nullptr, format_errors), "first");
}

// A term must stay hidden from message lookup under its bare name as well as with the hyphen.
TEST(FluentBundle, TermsAreNotMessages) {
  ParseResult parsed = parse_resource("-brand = Rulka\n");
  Bundle bundle;
  add_resource(bundle, std::move(parsed.resource));
  EXPECT_FALSE(find_message(bundle, "brand").has_value());
  EXPECT_FALSE(find_message(bundle, "-brand").has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::fluent
