#pragma once

// The syntax tree of a Fluent resource and its parser.
//
// The parser follows the Fluent 1.0 grammar: messages, terms, attributes,
// comments of all three levels, multiline (indented) patterns, placeables
// with string and number literals, variable, message and term references,
// function calls with positional and named arguments, and select
// expressions. It never throws and never gives up on the whole text: an
// entry it cannot read is skipped up to the next line that can start an
// entry, and one error naming the line, the column and the reason is
// recorded for it (the rest of the resource is kept).
//
// Expressions live in one flat list per resource and refer to each other by
// index, so the tree is a plain, copyable value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rulka::fluent {

using ExpressionIndex = std::uint32_t;

// One piece of a pattern: literal text, or a placeable holding an expression.
struct PatternElement {
  bool is_placeable = false;
  std::string text;                // literal text (when not a placeable)
  ExpressionIndex expression = 0;  // index into Resource::expressions (when a placeable)
};

struct Pattern {
  std::vector<PatternElement> elements;
};

struct Attribute {
  std::string id;
  Pattern value;
};

struct Message {
  std::string id;
  std::optional<Pattern> value;  // absent when the message has attributes only
  std::vector<Attribute> attributes;
  std::uint32_t line = 0;  // 1-based line of the identifier
};

// A term; `id` is stored without the leading "-".
struct Term {
  std::string id;
  Pattern value;
  std::vector<Attribute> attributes;
  std::uint32_t line = 0;
};

enum class CommentLevel : std::uint8_t { comment, group, resource };  // "#", "##", "###"

struct Comment {
  CommentLevel level = CommentLevel::comment;
  std::string content;  // lines joined with "\n", without the markers
  std::uint32_t line = 0;
};

struct StringLiteral {
  std::string value;  // escape sequences already resolved
};

struct NumberLiteral {
  double value = 0.0;
  std::uint32_t fraction_digits = 0;  // digits written after the point ("1.50" has 2)
};

struct VariableReference {
  std::string id;
};

struct MessageReference {
  std::string id;
  std::string attribute;  // empty: the message's value
};

struct NamedArgument {
  std::string name;
  ExpressionIndex value = 0;  // a string or number literal
};

struct CallArguments {
  std::vector<ExpressionIndex> positional;
  std::vector<NamedArgument> named;
};

struct TermReference {
  std::string id;         // without the leading "-"
  std::string attribute;  // empty: the term's value
  std::optional<CallArguments> arguments;
};

struct FunctionReference {
  std::string id;  // upper-case name, for example "NUMBER"
  CallArguments arguments;
};

struct VariantKey {
  bool is_number = false;
  std::string name;      // identifier key, for example "one"
  NumberLiteral number;  // numeric key, for example [1]
};

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
};

struct SelectExpression {
  ExpressionIndex selector = 0;
  std::vector<Variant> variants;  // exactly one is the default
};

using Expression = std::variant<StringLiteral, NumberLiteral, VariableReference, MessageReference, TermReference,
                                FunctionReference, SelectExpression>;

using Entry = std::variant<Message, Term, Comment>;

struct Resource {
  std::vector<Entry> entries;  // in file order; unreadable entries are left out
  std::vector<Expression> expressions;
};

struct ParseError {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, counted in bytes
  std::string reason;
};

// "line 4, column 12: expected ..."
std::string describe(const ParseError& error);

struct ParseResult {
  Resource resource;
  std::vector<ParseError> errors;  // empty when the whole text is valid
};

// Parses `source` (UTF-8; lines end with LF or CR LF). Never fails as a
// whole: see the note at the top of this header.
ParseResult parse_resource(std::string_view source);

}  // namespace rulka::fluent
