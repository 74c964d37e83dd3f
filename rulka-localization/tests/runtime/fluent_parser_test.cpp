/*
 * Checks how Fluent source becomes entries, formatted text and error reports. The entry tests
 * inspect the result of parse_resource directly. The pattern table goes further through
 * format_source, which parses, fills a fresh bundle, looks the message up and formats it. The
 * error table checks where a fault is reported and which messages survive it. Both tables are
 * parameterized suites, so a row runs and fails on its own, and its name must be unique and made
 * of letters, digits and underscores. Lines and columns count from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulka/localization/fluent_bundle.hpp"
#include "rulka/localization/fluent_syntax.hpp"

namespace rulka::fluent {
namespace RULKA_UNITY_ID {

// Formats message `id` of `source` without arguments; the source must parse.
std::string format_source(const std::string& source, const std::string& id) {
  ParseResult parsed = parse_resource(source);
  EXPECT_TRUE(parsed.errors.empty()) << (parsed.errors.empty() ? "" : describe(parsed.errors.front()));
  Bundle bundle;
  // The resource is moved out of parsed, so from here on the message is reached through the
  // bundle.
  EXPECT_TRUE(add_resource(bundle, std::move(parsed.resource)).empty());
  const auto message = find_message(bundle, id);
  // A message may have attributes and no value; the marker then fails the caller's comparison
  // instead of an empty optional being read.
  if (!message || !message->message->value) return "<missing>";
  std::vector<FormatError> errors;
  // Formatting errors are collected but not checked here, so the text alone decides a case.
  return format_pattern(bundle, *message->resource, *message->message->value, nullptr, errors);
}

TEST(FluentParser, ReadsEntriesCommentsTermsAndAttributes) {
  const std::string source =
      "### Resource note\n"
      "\n"
      "## Group note\n"
      "# First line\n"
      "# second line\n"
      "hello = Hello\n"
      "    .tooltip = Says hello\n"
      "-brand = Rulka\n"
      "    .gender = neuter\n"
      "only-attributes =\n"
      "    .label = Label\n";
  const ParseResult parsed = parse_resource(source);
  ASSERT_TRUE(parsed.errors.empty()) << describe(parsed.errors.front());
  const auto& entries = parsed.resource.entries;
  // Three comments, two messages and one term: attributes live inside their entry, and a comment
  // directly above a message stays an entry of its own. This has to be an ASSERT, since the
  // indexing below relies on the size.
  ASSERT_EQ(entries.size(), 6u);

  const auto& resource_comment = std::get<Comment>(entries[0]);
  EXPECT_EQ(resource_comment.level, CommentLevel::resource);
  EXPECT_EQ(resource_comment.content, "Resource note");
  EXPECT_EQ(std::get<Comment>(entries[1]).level, CommentLevel::group);
  const auto& comment = std::get<Comment>(entries[2]);
  EXPECT_EQ(comment.level, CommentLevel::comment);
  EXPECT_EQ(comment.content, "First line\nsecond line");
  EXPECT_EQ(comment.line, 4u);

  const auto& hello = std::get<Message>(entries[3]);
  EXPECT_EQ(hello.id, "hello");
  EXPECT_EQ(hello.line, 6u);
  ASSERT_TRUE(hello.value.has_value());
  ASSERT_EQ(hello.attributes.size(), 1u);
  EXPECT_EQ(hello.attributes[0].id, "tooltip");

  const auto& brand = std::get<Term>(entries[4]);
  // The hyphen marks the entry as a term and is not part of the stored id.
  EXPECT_EQ(brand.id, "brand");
  ASSERT_EQ(brand.attributes.size(), 1u);

  const auto& only = std::get<Message>(entries[5]);
  EXPECT_FALSE(only.value.has_value());
  EXPECT_EQ(only.attributes.size(), 1u);
}

struct PatternCase {
  const char* name;
  std::string source;
  std::string expected;
};

class FluentPatternText : public testing::TestWithParam<PatternCase> {};

TEST_P(FluentPatternText, FormatsAsWritten) { EXPECT_EQ(format_source(GetParam().source, "key"), GetParam().expected); }

// Block text loses the indent its lines share: with indents of 4, 6 and 4, four blanks go and the
// middle line keeps two. Text on the line of the equals sign has no say in this, so in
// inline_then_block all 8 blanks of the second line go. An indented line continues the pattern
// even when it looks like a message, as "  b = 2" does, and an opening brace may continue it from
// the first column.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FluentPatternText,
    testing::Values(PatternCase{"inline", "key = Hello world\n", "Hello world"},
                    PatternCase{"inner_spaces_kept", "key = a  b   c\n", "a  b   c"},
                    PatternCase{"trailing_blanks_dropped", "key = text   \n", "text"},
                    PatternCase{"no_line_end_at_eof", "key = last", "last"},
                    PatternCase{"crlf", "key = one\r\n    two\r\n", "one\ntwo"},
                    PatternCase{"lone_cr_is_text", "key = a\rb\n", "a\rb"},
                    PatternCase{"block_dedented", "key =\n    first\n      indented\n    last\n",
                                "first\n  indented\nlast"},
                    PatternCase{"inline_then_block", "key = first\n        second\n", "first\nsecond"},
                    PatternCase{"blank_lines_inside_kept", "key =\n    a\n\n    b\n", "a\n\nb"},
                    PatternCase{"blank_lines_after_dropped", "key = a\n\n\nother = b\n", "a"},
                    PatternCase{"placeable_at_line_start", "key =\n{ \"x\" } y\n", "x y"},
                    PatternCase{"string_escapes", "key = { \"q\\\" b\\\\ \\u00E9 \\U01F600\" }\n",
                                "q\" b\\ \xC3\xA9 \xF0\x9F\x98\x80"},
                    PatternCase{"surrogate_escape_replaced", "key = { \"\\uD800\" }\n", "\xEF\xBF\xBD"},
                    PatternCase{"literal_keeps_leading_space", "key = { \" px\" }\n", " px"},
                    PatternCase{"number_literal_digits_kept", "key = { 1.50 } { -3 } { 0.25 }\n", "1.50 -3 0.25"},
                    PatternCase{"nested_placeable", "key = { { \"deep\" } }\n", "deep"},
                    PatternCase{"attribute_after_value", "key = Value\n    .title = Title\n", "Value"},
                    PatternCase{"indented_line_continues", "key = 1\n  b = 2\n", "1\nb = 2"}),
    [](const testing::TestParamInfo<PatternCase>& param_info) { return std::string(param_info.param.name); });

struct ErrorCase {
  const char* name;
  std::string source;
  std::uint32_t line;
  std::uint32_t column;
  // Only a fragment of the reason is matched, so the rest of the wording can change freely.
  const char* reason_part;
  std::vector<std::string> surviving;  // messages that still parse
};

class FluentParseErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(FluentParseErrors, ReportLineColumnAndReasonAndKeepTheRest) {
  const ErrorCase& c = GetParam();
  const ParseResult parsed = parse_resource(c.source);
  // One fault must give exactly one report; a second would mean that recovery stumbled over the
  // rest of the broken entry.
  ASSERT_EQ(parsed.errors.size(), 1u);
  const ParseError& error = parsed.errors.front();
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);
  EXPECT_NE(error.reason.find(c.reason_part), std::string::npos) << error.reason;
  EXPECT_NE(describe(error).find("line " + std::to_string(c.line)), std::string::npos);

  std::vector<std::string> ids;
  // Surviving terms and comments are passed over; the ids keep source order, which the comparison
  // below also checks.
  for (const Entry& entry : parsed.resource.entries) {
    if (const auto* message = std::get_if<Message>(&entry)) ids.push_back(message->id);
  }
  EXPECT_EQ(ids, c.surviving);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FluentParseErrors,
    testing::Values(
        ErrorCase{"missing_equals", "a = 1\nb 2\nc = 3\n", 2, 3, "expected \"=\"", {"a", "c"}},
        ErrorCase{"no_value", "a = 1\nb =\nc = 3\n", 2, 4, "neither a value nor attributes", {"a", "c"}},
        ErrorCase{"tab_indented_entry", "a = 1\n\tb = 2\nc = 3\n", 2, 1, "start of the line", {"a", "c"}},
        ErrorCase{"unclosed_placeable", "a = { $x\nb = 2\nc = 3\n", 2, 1, "\"}\"", {"b", "c"}},
        ErrorCase{"unbalanced_brace", "a = x } y\nb = 2\n", 1, 7, "unbalanced", {"b"}},
        ErrorCase{"unterminated_string", "a = { \"abc\nb = 2\n", 1, 11, "unterminated", {"b"}},
        ErrorCase{"bad_escape", "a = { \"\\n\" }\nb = 2\n", 1, 9, "unknown escape", {"b"}},
        ErrorCase{"bad_unicode_escape", "a = { \"\\u12G4\" }\n", 1, 12, "hex digits", {}},
        ErrorCase{
            "missing_default", "a = { $n ->\n    [one] one\n    [other] many\n}\nb = 2\n", 4, 1, "default", {"b"}},
        ErrorCase{"two_defaults", "a = { $n ->\n   *[one] one\n   *[other] many\n}\nb = 2\n", 3, 4, "only one", {"b"}},
        ErrorCase{"no_variants", "a = { $n ->\n}\nb = 2\n", 2, 1, "at least one variant", {"b"}},
        ErrorCase{"message_as_selector", "a = { b ->\n   *[x] y\n}\nc = 2\n", 1, 9, "message reference", {"c"}},
        ErrorCase{"term_as_placeable_attribute", "a = { -t.attr }\nb = 2\n", 1, 15, "term attribute", {"b"}},
        ErrorCase{"lower_case_function", "a = { number($n) }\nb = 2\n", 1, 13, "upper-case", {"b"}},
        ErrorCase{"positional_after_named", "a = { NUMBER(x: 1, $n) }\n", 1, 22, "positional", {}},
        ErrorCase{"duplicate_named_argument", "a = { NUMBER($n, x: 1, x: 2) }\n", 1, 28, "twice", {}},
        ErrorCase{"comment_without_space", "#note\na = 1\n", 1, 2, "space after", {"a"}},
        ErrorCase{"term_without_value", "-t =\na = 1\n", 1, 5, "has no value", {"a"}},
        ErrorCase{"number_without_fraction", "a = { 1. }\n", 1, 9, "digit after the decimal point", {}},
        ErrorCase{"deep_nesting", "a = " + std::string(100, '{') + "\nb = 2\n", 1, 70, "nested too deeply", {"b"}}),
    [](const testing::TestParamInfo<ErrorCase>& param_info) { return std::string(param_info.param.name); });

TEST(FluentParser, ReportsOneErrorPerBrokenEntryAndNamesEveryLine) {
  const ParseResult parsed = parse_resource("a = 1\nb\nc = 3\nd = {\ne = 5\n");
  ASSERT_EQ(parsed.errors.size(), 2u);
  EXPECT_EQ(parsed.errors[0].line, 2u);
  EXPECT_EQ(parsed.errors[1].line, 5u);
  EXPECT_EQ(parsed.resource.entries.size(), 3u);
}

TEST(FluentParser, ResourceOfOnlyBlankLinesIsEmpty) {
  // Lines holding only blanks count as empty, and CRLF pairs are line ends, not text as a lone
  // carriage return is.
  for (const std::string source : {"", "\n\n", "   \n  \n", "\r\n\r\n"}) {
    const ParseResult parsed = parse_resource(source);
    EXPECT_TRUE(parsed.errors.empty());
    EXPECT_TRUE(parsed.resource.entries.empty());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::fluent
