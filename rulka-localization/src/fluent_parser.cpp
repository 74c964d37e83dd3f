// Fluent 1.0 resource parser.
//
// A recursive-descent reading of the Fluent 1.0 grammar (projectfluent.org,
// "Fluent Syntax 1.0", spec/fluent.ebnf). Notation used below:
//   blank_inline  runs of U+0020
//   line end      LF or CR LF (a lone CR is ordinary text)
//   blank block   whole lines made of blank_inline only
// A multiline pattern is dedented by the smallest indentation of its
// continuation lines; the line that starts on the "=" line does not count.
// Trailing blanks and line ends of a pattern are dropped.
//
// Syntax errors are reported per entry: the entry is skipped up to the next
// line whose first character can start an entry ([a-zA-Z], "-" or "#"), the
// way Fluent's "junk" recovery works, and parsing carries on.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "rulka/base/utf8.hpp"
#include "rulka/localization/fluent_syntax.hpp"

namespace rulka::fluent {

// Both numbers count from 1, and the column counts bytes, so it runs ahead of the visible column
// after non-ASCII text.
std::string describe(const ParseError& error) {
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

namespace {

// at() widens bytes through unsigned char to 0..255, so -1 cannot collide with a byte of the text,
// not even 0xFF.
constexpr int kEof = -1;
// Deep nesting ({{{{...) would otherwise recurse without bound.
constexpr std::uint32_t kMaxNesting = 64;

// Thrown by fail() and caught in run(), so it never leaves the parser. It carries a plain byte
// offset; record() turns that into a line and column.
struct SyntaxError {
  std::size_t offset;
  std::string reason;
};

bool is_id_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_id_char(int c) { return is_id_start(c) || is_digit(c) || c == '_' || c == '-'; }

// Tells function names from message names: "NUMBER" and "A1-B" pass, "Number" does not. Only
// consulted once a "(" has been seen, since an upper-case name without one is an ordinary message
// reference.
bool is_callee(std::string_view id) {
  if (id.empty() || !(id[0] >= 'A' && id[0] <= 'Z')) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-'; });
}

// What kind of inline expression was read; selectors and placeables accept
// different kinds.
enum class InlineKind : std::uint8_t {
  literal,
  variable,
  message,  // message reference without attribute
  message_attribute,
  term,  // term reference without attribute
  term_attribute,
  function,
  placeable,  // a nested { ... }
};

// The methods share one cursor, pos_. Each parse method expects pos_ on the first character of its
// construct and leaves it just past the end, while the *_end and *_at helpers only look ahead and
// return offsets. An error unwinds straight to run(), so no method needs to restore state itself.
// The object is good for one run(), which moves its results out.
class Parser {
 public:
  // Only LF starts a new line here, which covers CR LF as well. The entry for offset 0 means that
  // every lookup finds at least one line start, even in an empty text.
  explicit Parser(std::string_view source) : src_(source) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < src_.size(); ++i) {
      if (src_[i] == '\n') line_starts_.push_back(i + 1);
    }
  }

  // Each round either stores one complete entry or records one error. Indented text at the top
  // level is an error, because skip_blank_block() stops at the start of that line and
  // parse_entry() then meets a space.
  ParseResult run() {
    skip_blank_block();
    while (cur() != kEof) {
      const std::size_t start = pos_;
      const std::size_t expression_count = res_.expressions.size();
      // A throw skips the decrement in parse_placeable(), so the depth left over from a failed
      // entry has to be cleared here.
      depth_ = 0;
      try {
        Entry entry = parse_entry();
        expect_line_end();
        res_.entries.push_back(std::move(entry));
      } catch (const SyntaxError& error) {
        // Drops the expressions the failed entry had already added. They sit at the tail of the
        // vector, so cutting it back leaves the indices held by earlier entries valid.
        res_.expressions.resize(expression_count);
        record(error);
        skip_to_next_entry_start(start);
      }
      skip_blank_block();
    }
    return ParseResult{std::move(res_), std::move(errors_)};
  }

 private:
  std::string_view src_;
  std::size_t pos_ = 0;
  std::uint32_t depth_ = 0;
  std::vector<std::size_t> line_starts_;
  Resource res_;
  std::vector<ParseError> errors_;

  // ---- positions -------------------------------------------------------

  int at(std::size_t i) const { return i < src_.size() ? static_cast<unsigned char>(src_[i]) : kEof; }
  int cur() const { return at(pos_); }
  bool eol_at(std::size_t i) const { return at(i) == '\n' || (at(i) == '\r' && at(i + 1) == '\n'); }
  bool eol_or_eof(std::size_t i) const { return at(i) == kEof || eol_at(i); }
  // Looks at the first character only, so call it just where eol_at(i) holds; on a lone CR it
  // would skip one character too many.
  std::size_t after_eol(std::size_t i) const { return at(i) == '\r' ? i + 2 : i + 1; }
  std::size_t blank_inline_end(std::size_t i) const {
    while (at(i) == ' ') ++i;
    return i;
  }
  // Spaces and line ends.
  std::size_t blank_end(std::size_t i) const {
    for (;;) {
      if (at(i) == ' ') {
        ++i;
      } else if (eol_at(i)) {
        i = after_eol(i);
      } else {
        return i;
      }
    }
  }
  // Whole blank lines from i, which must be at a line start or at a line
  // end; counts the line ends passed. A last line of spaces without a line
  // end counts as blank too.
  std::size_t blank_block_end(std::size_t i, std::size_t& lines) const {
    for (;;) {
      const std::size_t j = blank_inline_end(i);
      if (eol_at(j)) {
        i = after_eol(j);
        ++lines;
      } else if (at(j) == kEof) {
        return j;
      } else {
        return i;
      }
    }
  }
  void skip_blank_inline() { pos_ = blank_inline_end(pos_); }
  void skip_blank() { pos_ = blank_end(pos_); }
  void skip_blank_block() {
    std::size_t lines = 0;
    pos_ = blank_block_end(pos_, lines);
  }

  // ---- errors ------------------------------------------------------------

  [[noreturn]] void fail(std::string reason) const { throw SyntaxError{pos_, std::move(reason)}; }

  void record(const SyntaxError& error) {
    const std::size_t offset = std::min(error.offset, src_.size());
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const std::size_t line = static_cast<std::size_t>(it - line_starts_.begin());
    const std::size_t column = offset - line_starts_[line - 1] + 1;
    errors_.push_back(ParseError{static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column), error.reason});
  }

  std::uint32_t line_of(std::size_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<std::uint32_t>(it - line_starts_.begin());
  }

  // The end marker must be tested first, as -1 would also pass the control character test. Bytes
  // from 0x7F up are not quoted, because a single byte of a UTF-8 sequence would make the error
  // message malformed.
  std::string describe_char(int c) const {
    if (c == kEof) return "the end of the text";
    if (c == '\n' || c == '\r') return "the end of the line";
    if (c < 0x20 || c >= 0x7F) return "a non-ASCII or control character";
    return std::string("\"") + static_cast<char>(c) + "\"";
  }

  void expect(char c, std::string_view what) {
    if (cur() != static_cast<unsigned char>(c)) {
      fail("expected " + std::string(what) + ", found " + describe_char(cur()));
    }
    ++pos_;
  }

  void expect_line_end() {
    if (cur() == kEof) return;
    if (eol_at(pos_)) {
      pos_ = after_eol(pos_);
      return;
    }
    fail("expected the end of the line, found " + describe_char(cur()));
  }

  // Junk recovery: on from the last line end seen, to the first line that
  // starts like an entry.
  void skip_to_next_entry_start(std::size_t junk_start) {
    // Backs up to the last line end at or before the error, provided it lies inside the failed
    // entry. In "foo = {\nbar = x" the placeable reads on into the second line and fails at its
    // "="; going back to the line end lets "bar" be parsed as a message. The text cannot be empty
    // here, so size() - 1 does not wrap.
    const std::size_t last_newline = src_.rfind('\n', std::min(pos_, src_.size() - 1));
    if (last_newline != std::string_view::npos && junk_start < last_newline) pos_ = last_newline;
    // The cursor never goes back before the failed entry, and the loop below moves at least one
    // character on, so run() makes progress after every error.
    if (pos_ <= junk_start) pos_ = junk_start;
    while (cur() != kEof) {
      if (cur() != '\n') {
        ++pos_;
        continue;
      }
      ++pos_;
      const int first = cur();
      if (is_id_start(first) || first == '-' || first == '#') break;
    }
  }

  // ---- entries -----------------------------------------------------------

  Entry parse_entry() {
    const int c = cur();
    if (c == '#') return parse_comment();
    if (c == '-') return parse_term();
    if (is_id_start(c)) return parse_message();
    fail("expected a message, a term or a comment at the start of the line, found " + describe_char(c));
  }

  // Joins consecutive lines of the same level into one comment with "\n" between them. A change of
  // level ends the comment, and the next line becomes an entry of its own. Comments are not
  // attached to the message that follows them.
  Comment parse_comment() {
    Comment comment;
    comment.line = line_of(pos_);
    int level = -1;
    for (;;) {
      int i = -1;
      // i ends as the marker count minus one. The first line may take up to three markers and so
      // fixes the level; later lines take exactly level + 1. With "####" the fourth marker is left
      // over and fails the check for a space.
      while (cur() == '#' && i < (level == -1 ? 2 : level)) {
        ++pos_;
        ++i;
      }
      if (level == -1) level = i;
      if (!eol_or_eof(pos_)) {
        expect(' ', "a space after the comment marker");
        while (!eol_or_eof(pos_)) comment.content.push_back(src_[pos_++]);
      }
      if (!next_line_is_comment(level)) break;
      comment.content.push_back('\n');
      pos_ = after_eol(pos_);
    }
    comment.level = level == 0 ? CommentLevel::comment : level == 1 ? CommentLevel::group : CommentLevel::resource;
    return comment;
  }

  // The next line continues a comment of this level: exactly level + 1
  // markers followed by a space or a line end.
  bool next_line_is_comment(int level) const {
    if (!eol_at(pos_)) return false;
    std::size_t i = after_eol(pos_);
    for (int k = 0; k <= level; ++k) {
      if (at(i) != '#') return false;
      ++i;
    }
    return at(i) == ' ' || eol_at(i);
  }

  // The value is optional as long as an attribute follows. When maybe_pattern() finds none it
  // leaves pos_ alone, so parse_attributes() can still see the line end that comes before the
  // first ".".
  Message parse_message() {
    Message message;
    message.line = line_of(pos_);
    message.id = parse_identifier();
    skip_blank_inline();
    expect('=', "\"=\" after the message identifier \"" + message.id + "\"");
    message.value = maybe_pattern();
    message.attributes = parse_attributes();
    if (!message.value && message.attributes.empty()) {
      fail("message \"" + message.id + "\" has neither a value nor attributes");
    }
    return message;
  }

  Term parse_term() {
    Term term;
    term.line = line_of(pos_);
    expect('-', "\"-\"");
    term.id = parse_identifier();
    skip_blank_inline();
    expect('=', "\"=\" after the term identifier \"-" + term.id + "\"");
    // Unlike a message, a term needs a value even when it has attributes.
    auto value = maybe_pattern();
    if (!value) fail("term \"-" + term.id + "\" has no value");
    term.value = std::move(*value);
    term.attributes = parse_attributes();
    return term;
  }

  std::vector<Attribute> parse_attributes() {
    std::vector<Attribute> attributes;
    for (;;) {
      // Looks past blanks and line ends without moving pos_. If no "." follows, pos_ must still be
      // on the line end, because run() checks for it after the entry. A pattern reads to the end
      // of its line, so an attribute can only begin on a later one.
      const std::size_t p = blank_end(pos_);
      if (p == pos_ || at(p) != '.') break;
      pos_ = p;
      ++pos_;
      Attribute attribute;
      attribute.id = parse_identifier();
      skip_blank_inline();
      expect('=', "\"=\" after the attribute identifier \"." + attribute.id + "\"");
      auto value = maybe_pattern();
      if (!value) fail("attribute \"." + attribute.id + "\" has no value");
      attribute.value = std::move(*value);
      attributes.push_back(std::move(attribute));
    }
    return attributes;
  }

  std::string parse_identifier() {
    if (!is_id_start(cur())) fail("expected an identifier (a letter first), found " + describe_char(cur()));
    const std::size_t start = pos_;
    while (is_id_char(cur())) ++pos_;
    return std::string(src_.substr(start, pos_ - start));
  }

  // ---- patterns ----------------------------------------------------------

  // A line after a line end continues the pattern when it is indented and
  // does not start with one of } . [ *, or when it starts with "{".
  bool is_value_continuation(std::size_t line_start) const {
    // The excluded characters belong to the surrounding syntax: "}" closes a placeable, "." starts
    // an attribute, "[" and "*" start a variant. Text that should begin a line with one of them
    // has to put it in a placeable, and "{" is therefore accepted even without indentation.
    const std::size_t p = blank_inline_end(line_start);
    if (at(p) == '{') return true;
    if (p == line_start) return false;
    const int c = at(p);
    return c != kEof && !eol_at(p) && c != '}' && c != '.' && c != '[' && c != '*';
  }

  // Picks between a pattern that starts on the current line and a block pattern that starts on a
  // later, indented one. Returns nullopt, with pos_ unmoved, when neither is there; callers decide
  // whether that is an error.
  std::optional<Pattern> maybe_pattern() {
    const std::size_t p = blank_inline_end(pos_);
    if (!eol_or_eof(p)) {
      pos_ = p;
      return parse_pattern(false);
    }
    std::size_t lines = 0;
    const std::size_t q = blank_block_end(p, lines);
    if (lines > 0 && is_value_continuation(q)) {
      pos_ = q;
      return parse_pattern(true);
    }
    return std::nullopt;
  }

  // Works in two passes, since the common indentation is known only after the last line. The first
  // pass collects text, indents and placeables; the second cuts the indents, joins neighbouring
  // text and trims the end. For a block with lines "    one" and "      two" the common indent is
  // 4, and the result is "one\n  two".
  Pattern parse_pattern(bool is_block) {
    struct Raw {
      enum class Kind : std::uint8_t { text, indent, placeable } kind;
      std::string value;
      ExpressionIndex expression = 0;
    };
    std::vector<Raw> raw;
    std::size_t common_indent = std::numeric_limits<std::size_t>::max();
    if (is_block) {
      const std::size_t start = pos_;
      skip_blank_inline();
      raw.push_back({Raw::Kind::indent, std::string(pos_ - start, ' '), 0});
      common_indent = pos_ - start;
    }
    while (cur() != kEof) {
      if (eol_at(pos_)) {
        std::size_t lines = 0;
        const std::size_t next = blank_block_end(pos_, lines);
        // Stops with pos_ still on the line end, which expect_line_end() and parse_attributes()
        // rely on.
        if (!is_value_continuation(next)) break;
        pos_ = next;
        const std::size_t start = pos_;
        skip_blank_inline();
        const std::size_t indent = pos_ - start;
        common_indent = std::min(common_indent, indent);
        // Stores the line ends before the spaces, so that cutting from the back removes only
        // indentation. Blank lines survive as bare "\n", without their own spaces, and CR LF
        // becomes "\n".
        raw.push_back({Raw::Kind::indent, std::string(lines, '\n') + std::string(indent, ' '), 0});
        continue;
      }
      const int c = cur();
      if (c == '{') {
        // Line breaks inside the braces are consumed by parse_placeable(), so the indentation of
        // selector variants does not affect the common indent of this pattern.
        raw.push_back({Raw::Kind::placeable, {}, parse_placeable()});
        continue;
      }
      if (c == '}') fail("unbalanced \"}\" in text; write it as { \"}\" }");
      const std::size_t start = pos_;
      while (cur() != kEof && cur() != '{' && cur() != '}' && !eol_at(pos_)) ++pos_;
      raw.push_back({Raw::Kind::text, std::string(src_.substr(start, pos_ - start)), 0});
    }

    Pattern pattern;
    for (Raw& element : raw) {
      if (element.kind == Raw::Kind::placeable) {
        pattern.elements.push_back(PatternElement{true, {}, element.expression});
        continue;
      }
      if (element.kind == Raw::Kind::indent) {
        // An indent is "\n" characters plus spaces. One line end and 6 spaces with a common indent
        // of 4 shrinks from 7 characters to 3. The first indent of a block has no line end and may
        // vanish entirely.
        element.value.resize(element.value.size() - std::min(common_indent, element.value.size()));
        if (element.value.empty()) continue;
      }
      // Text, indent and text in a row become a single element, so two text elements never stand
      // side by side. The trimming below depends on this: it looks at the last element only.
      if (!pattern.elements.empty() && !pattern.elements.back().is_placeable) {
        pattern.elements.back().text += element.value;
      } else {
        pattern.elements.push_back(PatternElement{false, std::move(element.value), 0});
      }
    }
    if (!pattern.elements.empty() && !pattern.elements.back().is_placeable) {
      std::string& text = pattern.elements.back().text;
      const std::size_t keep = text.find_last_not_of(" \n\r");
      text.erase(keep == std::string::npos ? 0 : keep + 1);
      // Blanks after a final placeable form a text element of their own, which is removed whole
      // here, as in "{$n}  ".
      if (text.empty()) pattern.elements.pop_back();
    }
    return pattern;
  }

  // ---- expressions -------------------------------------------------------

  ExpressionIndex add(Expression expression) {
    res_.expressions.push_back(std::move(expression));
    return static_cast<ExpressionIndex>(res_.expressions.size() - 1);
  }

  ExpressionIndex parse_placeable() {
    expect('{', "\"{\"");
    // 64 open braces are accepted and the 65th fails. The count goes down only on success; run()
    // resets it after an error.
    if (++depth_ > kMaxNesting) fail("placeables are nested too deeply");
    skip_blank();
    const ExpressionIndex index = parse_expression();
    skip_blank();
    expect('}', "\"}\" to close the placeable");
    --depth_;
    return index;
  }

  // Reads one inline expression, then looks for "->" to learn whether it was a selector. The kind
  // reported by parse_inline() decides what is allowed: literals, variables, functions and term
  // attributes can select, while a term attribute can do nothing else here.
  ExpressionIndex parse_expression() {
    InlineKind kind = InlineKind::literal;
    const ExpressionIndex selector = parse_inline(kind);
    skip_blank();
    if (cur() == '-' && at(pos_ + 1) == '>') {
      // fail() does not return, so the cases cannot fall through into one another.
      switch (kind) {
        case InlineKind::message: fail("a message reference cannot be a selector");
        case InlineKind::message_attribute: fail("a message attribute cannot be a selector");
        case InlineKind::term: fail("a term reference without attribute cannot be a selector");
        case InlineKind::placeable: fail("a nested placeable cannot be a selector");
        default: break;
      }
      pos_ += 2;
      skip_blank_inline();
      // The variants must start on a new line after "->".
      expect_line_end();
      SelectExpression select;
      select.selector = selector;
      select.variants = parse_variants();
      return add(std::move(select));
    }
    if (kind == InlineKind::term_attribute) fail("a term attribute can only be used as a selector");
    return selector;
  }

  // Reads variants until something other than "[" or "*[" turns up, normally the "}" that
  // parse_placeable() then checks. Exactly one variant has to carry the "*", at any position in
  // the list.
  std::vector<Variant> parse_variants() {
    std::vector<Variant> variants;
    bool has_default = false;
    skip_blank();
    while (cur() == '[' || (cur() == '*' && at(pos_ + 1) == '[')) {
      Variant variant;
      if (cur() == '*') {
        if (has_default) fail("only one variant can be the default (*)");
        ++pos_;
        variant.is_default = true;
        has_default = true;
      }
      expect('[', "\"[\"");
      skip_blank();
      // A "-" counts as a number only with a digit behind it; anything else must be an identifier,
      // which cannot start with "-".
      if (is_digit(cur()) || (cur() == '-' && is_digit(at(pos_ + 1)))) {
        variant.key.is_number = true;
        variant.key.number = parse_number();
      } else {
        variant.key.name = parse_identifier();
      }
      skip_blank();
      expect(']', "\"]\" to close the variant key");
      // An empty variant is an error, because a following "[" or "*" line does not count as a
      // continuation. A literal empty value has to be written as { "" }.
      auto value = maybe_pattern();
      if (!value) fail("variant has no value");
      variant.value = std::move(*value);
      variants.push_back(std::move(variant));
      expect_line_end();
      skip_blank();
    }
    if (variants.empty()) fail("expected at least one variant after \"->\"");
    if (!has_default) fail("one variant must be the default, marked with \"*\"");
    return variants;
  }

  // Adds the expression it reads and reports its kind through the parameter. The order of the
  // tests matters for "-": with a digit behind it, it starts a number, otherwise a term reference.
  ExpressionIndex parse_inline(InlineKind& kind) {
    const int c = cur();
    if (c == '{') {
      kind = InlineKind::placeable;
      return parse_placeable();
    }
    if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
      kind = InlineKind::literal;
      return add(parse_number());
    }
    if (c == '"') {
      kind = InlineKind::literal;
      return add(parse_string());
    }
    if (c == '$') {
      ++pos_;
      kind = InlineKind::variable;
      return add(VariableReference{parse_identifier()});
    }
    if (c == '-') {
      ++pos_;
      TermReference term;
      term.id = parse_identifier();
      if (cur() == '.') {
        ++pos_;
        term.attribute = parse_identifier();
      }
      // Blanks and line ends may stand before "(", but pos_ moves over them only if the "(" is
      // really there.
      const std::size_t p = blank_end(pos_);
      if (at(p) == '(') {
        pos_ = p;
        term.arguments = parse_call_arguments();
      }
      // The kind must be worked out before the term is moved from on the next line.
      kind = term.attribute.empty() ? InlineKind::term : InlineKind::term_attribute;
      return add(std::move(term));
    }
    if (is_id_start(c)) {
      std::string id = parse_identifier();
      const std::size_t p = blank_end(pos_);
      if (at(p) == '(') {
        if (!is_callee(id)) fail("function names are upper-case identifiers; \"" + id + "\" is not");
        pos_ = p;
        FunctionReference function;
        function.id = std::move(id);
        function.arguments = parse_call_arguments();
        kind = InlineKind::function;
        return add(std::move(function));
      }
      MessageReference message;
      message.id = std::move(id);
      // Still directly behind the identifier, so a "." after a space is not taken as an attribute.
      if (cur() == '.') {
        ++pos_;
        message.attribute = parse_identifier();
      }
      kind = message.attribute.empty() ? InlineKind::message : InlineKind::message_attribute;
      return add(std::move(message));
    }
    fail("expected an expression, found " + describe_char(c));
  }

  // A named argument begins like a message reference, so the name is first parsed as one and
  // converted when a ":" follows. Named arguments come last, have distinct names and take literals
  // only. A comma before ")" is accepted, as in A(1,).
  CallArguments parse_call_arguments() {
    expect('(', "\"(\"");
    skip_blank();
    CallArguments arguments;
    for (;;) {
      if (cur() == ')') break;
      InlineKind kind = InlineKind::literal;
      const ExpressionIndex value = parse_inline(kind);
      skip_blank();
      if (cur() == ':') {
        if (kind != InlineKind::message) fail("argument names must be simple identifiers");
        // A reference without attribute adds exactly one expression, so back() is the one just
        // read. It is removed again because it was only a name, and the literal added next takes
        // over its index; value must not be used in this branch.
        std::string name = std::get<MessageReference>(res_.expressions.back()).id;
        res_.expressions.pop_back();
        ++pos_;
        skip_blank();
        NamedArgument named;
        named.name = std::move(name);
        if (cur() == '"') {
          named.value = add(parse_string());
        } else if (is_digit(cur()) || (cur() == '-' && is_digit(at(pos_ + 1)))) {
          named.value = add(parse_number());
        } else {
          fail("the value of a named argument must be a string or number literal");
        }
        for (const NamedArgument& other : arguments.named) {
          if (other.name == named.name) fail("named argument \"" + named.name + "\" is given twice");
        }
        arguments.named.push_back(std::move(named));
      } else {
        if (!arguments.named.empty()) fail("positional arguments must come before named arguments");
        arguments.positional.push_back(value);
      }
      skip_blank();
      if (cur() == ',') {
        ++pos_;
        skip_blank();
        continue;
      }
      break;
    }
    expect(')', "\")\" to close the argument list");
    return arguments;
  }

  // Checks the grammar by hand before converting, so forms such as "1." or "1e5" are not read as
  // one number. The count of fraction digits is kept separately because a double cannot tell 1.50
  // from 1.5.
  NumberLiteral parse_number() {
    const std::size_t start = pos_;
    if (cur() == '-') ++pos_;
    if (!is_digit(cur())) fail("expected a digit, found " + describe_char(cur()));
    while (is_digit(cur())) ++pos_;
    NumberLiteral number;
    if (cur() == '.') {
      ++pos_;
      if (!is_digit(cur())) fail("expected a digit after the decimal point, found " + describe_char(cur()));
      const std::size_t fraction_start = pos_;
      while (is_digit(cur())) ++pos_;
      number.fraction_digits = static_cast<std::uint32_t>(pos_ - fraction_start);
    }
    const char* first = src_.data() + start;
    const char* last = src_.data() + pos_;
    const auto [end, ec] = std::from_chars(first, last, number.value);
    // from_chars leaves the value untouched when the result is out of range, so it has to be set
    // here.
    if (ec == std::errc::result_out_of_range) {
      // Overflow gives an infinity, underflow zero; the sign stays.
      const bool negative = *first == '-';
      // Only a number whose integer part is all zeros can be too small, and only one with a
      // nonzero digit there can be too large. So "-0.", 400 zeros and a 1 gives -0.0, while 400
      // nines give infinity.
      const bool tiny = std::any_of(first, last, [](char ch) { return ch == '.'; }) &&
                        std::all_of(first, std::find(first, last, '.'), [](char ch) { return ch == '-' || ch == '0'; });
      number.value =
          tiny ? (negative ? -0.0 : 0.0)
               : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    } else if (ec != std::errc() || end != last) {
      fail("malformed number literal");
    }
    return number;
  }

  StringLiteral parse_string() {
    expect('"', "\"\\\"\"");
    StringLiteral literal;
    for (;;) {
      const int c = cur();
      // A string must end on the line it starts on; a line break in the value has to be written as
      // an escape.
      if (c == kEof || eol_at(pos_)) fail("unterminated string literal");
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') {
        // Bytes are copied one at a time. UTF-8 text passes through unchanged, since no byte of a
        // multibyte sequence equals a quote or a backslash.
        literal.value.push_back(src_[pos_++]);
        continue;
      }
      ++pos_;
      const int escaped = cur();
      if (escaped == '\\' || escaped == '"') {
        literal.value.push_back(static_cast<char>(escaped));
        ++pos_;
      } else if (escaped == 'u' || escaped == 'U') {
        ++pos_;
        const int digits = escaped == 'u' ? 4 : 6;
        std::uint32_t cp = 0;
        for (int i = 0; i < digits; ++i) {
          const int h = cur();
          int v = -1;
          if (h >= '0' && h <= '9') v = h - '0';
          if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
          if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
          if (v < 0) fail("invalid Unicode escape sequence: expected " + std::to_string(digits) + " hex digits");
          cp = cp * 16 + static_cast<std::uint32_t>(v);
          ++pos_;
        }
        append_utf8(literal.value, cp);
      } else {
        fail("unknown escape sequence; use \\\\, \\\", \\uXXXX or \\UXXXXXX");
      }
    }
    return literal;
  }
};

}  // namespace

// Syntax errors do not throw: the result holds the entries that parsed together with the list of
// errors, and the caller decides whether a partial resource is acceptable.
ParseResult parse_resource(std::string_view source) { return Parser(source).run(); }

}  // namespace rulka::fluent
