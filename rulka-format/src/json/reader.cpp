/*
 * Reads JSON text in one forward pass with a cursor, pos_. peek classifies the next value by its
 * first byte, the read calls take that value or report a wrong type, and begin_object or
 * begin_array opens a container that next_key or next_element steps through until it closes.
 * depth_ and first_member_ carry nesting and comma state between those calls, and strings with
 * escapes share scratch_. Errors come back as values with a line and column, and the cursor is not
 * rewound after one.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "rulka/format/json/reader.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Floats go through format_json_f64, so a whole one such as 1.0 keeps its point and can be told
// from the integer 1.
std::string describe_json_number(const JsonNumber& number) {
  if (const auto* u = std::get_if<std::uint64_t>(&number)) return "integer `" + std::to_string(*u) + "`";
  if (const auto* i = std::get_if<std::int64_t>(&number)) return "integer `" + std::to_string(*i) + "`";
  return "floating point `" + format_json_f64(std::get<double>(number)) + "`";
}

std::string describe_json_string(std::string_view text) {
  constexpr std::size_t kShown = 80;
  if (text.size() <= kShown) return "string " + debug_quoted(text);
  // text[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut moves
  // back, so a two-byte character at offsets 79 and 80 is dropped whole and 79 bytes are shown.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "string " + debug_quoted(std::string(text.substr(0, cut)) + "...");
}

void JsonReader::skip_whitespace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Judges by the first byte alone and leaves pos_ on it, past any whitespace. The word "nope"
// counts as Null here, and it takes expect_literal to refuse it.
JsonReader::Next JsonReader::peek() {
  skip_whitespace();
  if (pos_ >= text_.size()) return Next::End;
  switch (text_[pos_]) {
    case 'n': return Next::Null;
    case 't':
    case 'f': return Next::Boolean;
    case '"': return Next::String;
    case '[': return Next::Array;
    case '{': return Next::Object;
    default: return text_[pos_] == '-' || is_digit(text_[pos_]) ? Next::Number : Next::Invalid;
  }
}

JsonError JsonReader::error_at(std::size_t offset, std::string message) const {
  offset = std::min(offset, text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return JsonError{std::move(message), line, offset - line_start + 1};
}

JsonError JsonReader::error(std::string message) { return error_at(pos_, std::move(message)); }

// Moves pos_ only when the whole literal matches. Text that ends early is reported at its end, a
// wrong byte at its own place. The byte after the literal is not looked at: in "nullx" the x is
// left for a later call to refuse.
std::expected<void, JsonError> JsonReader::expect_literal(std::string_view literal) {
  const std::string_view rest = text_.substr(pos_);
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (i >= rest.size()) return std::unexpected(error_at(text_.size(), "EOF while parsing a value"));
    if (rest[i] != literal[i]) return std::unexpected(error_at(pos_ + i, "expected ident"));
  }
  pos_ += literal.size();
  return {};
}

// False means that something other than null comes next and is still unread. A word that starts
// with n but is not null is an error, not false.
std::expected<bool, JsonError> JsonReader::try_null() {
  if (peek() != Next::Null) return false;
  if (auto r = expect_literal("null"); !r) return std::unexpected(r.error());
  return true;
}

// Builds the error by reading the value found and describing it: 12 gives "invalid type: integer
// `12`" and then what was expected. A malformed scalar gives its own syntax error instead. Arrays
// and objects are named without being read. The start is saved first because the scans move pos_.
JsonError JsonReader::invalid_type_here(std::string_view expected) {
  const std::size_t start = (skip_whitespace(), pos_);
  std::string found;
  switch (peek()) {
    case Next::End: return error("EOF while parsing a value");
    case Next::Invalid: return error("expected value");
    case Next::Null:
      if (auto r = expect_literal("null"); !r) return r.error();
      found = "null";
      break;
    case Next::Boolean: {
      const bool value = text_[pos_] == 't';
      if (auto r = expect_literal(value ? "true" : "false"); !r) return r.error();
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Next::Number: {
      auto number = scan_number();
      if (!number) return number.error();
      found = describe_json_number(*number);
      break;
    }
    case Next::String: {
      auto text = scan_string();
      if (!text) return text.error();
      found = describe_json_string(*text);
      break;
    }
    case Next::Array: found = "sequence"; break;
    case Next::Object: found = "map"; break;
  }
  return error_at(start, "invalid type: " + found + ", expected " + std::string(expected));
}

std::expected<bool, JsonError> JsonReader::read_bool(std::string_view expected) {
  if (peek() != Next::Boolean) return std::unexpected(invalid_type_here(expected));
  const bool value = text_[pos_] == 't';
  if (auto r = expect_literal(value ? "true" : "false"); !r) return std::unexpected(r.error());
  return value;
}

// The view points into the text, or into scratch_ when the string has escapes. The next string
// with an escape overwrites scratch_, so the view must be used or copied before that.
std::expected<std::string_view, JsonError> JsonReader::read_string_view(std::string_view expected) {
  if (peek() != Next::String) return std::unexpected(invalid_type_here(expected));
  return scan_string();
}

std::expected<std::string, JsonError> JsonReader::read_string(std::string_view expected) {
  auto view = read_string_view(expected);
  if (!view) return std::unexpected(view.error());
  return std::string(*view);
}

std::expected<JsonNumber, JsonError> JsonReader::read_number(std::string_view expected) {
  if (peek() != Next::Number) return std::unexpected(invalid_type_here(expected));
  return scan_number();
}

// Starts on the opening quote. A string without escapes is returned as a slice of the text; from
// the first escape on, the decoded text is built in scratch_. run marks where the plain bytes not
// yet checked begin.
std::expected<std::string_view, JsonError> JsonReader::scan_string() {
  const std::size_t start = ++pos_;  // past the opening quote
  std::size_t run = start;
  bool copied = false;
  // Checks the plain bytes from run to pos_ and, once the string is being decoded, copies them.
  // Each stretch between escapes is checked alone, so a UTF-8 sequence can't continue across an
  // escape.
  auto flush_run = [&]() -> bool {
    const std::string_view segment = text_.substr(run, pos_ - run);
    if (!is_valid_utf8(segment)) return false;
    if (copied) scratch_.append(segment);
    return true;
  };
  while (true) {
    if (pos_ >= text_.size()) return std::unexpected(error_at(text_.size(), "EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      if (!flush_run()) return std::unexpected(error_at(run, "invalid unicode code point"));
      ++pos_;
      if (!copied) return text_.substr(start, pos_ - 1 - start);
      return std::string_view(scratch_);
    }
    if (c < 0x20) {
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    // copied is set before flush_run is called, so that the call also copies the plain bytes ahead
    // of the first escape.
    if (!copied) {
      scratch_.clear();
      scratch_.append(text_.substr(start, run - start));
      copied = true;
    }
    if (!flush_run()) return std::unexpected(error_at(run, "invalid unicode code point"));
    const std::size_t escape_at = pos_;
    ++pos_;
    if (pos_ >= text_.size()) return std::unexpected(error_at(text_.size(), "EOF while parsing a string"));
    const char e = text_[pos_++];
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        auto read_hex4 = [&]() -> std::expected<char32_t, JsonError> {
          if (text_.size() - pos_ < 4) return std::unexpected(error_at(text_.size(), "EOF while parsing a string"));
          char32_t value = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(text_[pos_ + static_cast<std::size_t>(i)]);
            if (d < 0) return std::unexpected(error_at(pos_, "invalid escape"));
            value = value << 4 | static_cast<char32_t>(d);
          }
          pos_ += 4;
          return value;
        };
        auto unit = read_hex4();
        if (!unit) return std::unexpected(unit.error());
        char32_t cp = *unit;
        // A low surrogate can't come first, and a high one needs a low one in a second escape
        // right after it. D83D and DE00 join as 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error_at(escape_at, "invalid unicode code point"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") {
            return std::unexpected(error_at(escape_at, "lone leading surrogate in hex escape"));
          }
          pos_ += 2;
          auto low = read_hex4();
          if (!low) return std::unexpected(low.error());
          if (*low < 0xDC00 || *low > 0xDFFF) {
            return std::unexpected(error_at(escape_at, "lone leading surrogate in hex escape"));
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(scratch_, cp);
        break;
      }
      default: return std::unexpected(error_at(escape_at, "invalid escape"));
    }
    run = pos_;
  }
}

// Expects pos_ on a digit or a minus, as peek leaves it for Number. The grammar is checked by hand
// because from_chars takes forms that JSON does not, such as 01. With convert false the result may
// be 0.0 in place of the number, so only the error counts.
std::expected<JsonNumber, JsonError> JsonReader::scan_number(bool convert) {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  const std::size_t int_start = pos_;
  if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::unexpected(error("invalid number"));
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < text_.size() && is_digit(text_[pos_])) return std::unexpected(error("invalid number"));
  } else {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  const std::size_t int_end = pos_;
  bool is_integer = true;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    is_integer = false;
    ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::unexpected(error("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  std::int64_t exponent = 0;
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_integer = false;
    ++pos_;
    bool exponent_negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) exponent_negative = text_[pos_++] == '-';
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::unexpected(error("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      // Growth stops at a billion, which keeps the exponent below 10^10 however many digits are
      // given, so it can't overflow.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (exponent_negative) exponent = -exponent;
  }
  const std::string_view token = text_.substr(start, pos_ - start);
  // Skipping needs no value, only the verdict on overflow, which no number
  // below 10^300 can reach.
  if (!convert && static_cast<std::int64_t>(int_end - int_start) + exponent < 300) return JsonNumber{0.0};
  if (is_integer) {
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text_.data() + int_start, text_.data() + int_end, magnitude);
    (void)end;
    if (ec == std::errc{}) {
      if (!negative) return JsonNumber{magnitude};
      // An integer has no negative zero, so -0 becomes a double to keep its sign.
      if (magnitude == 0) return JsonNumber{-0.0};
      // Up to 2^63 the wrapped unsigned negation converts to the right signed value, down to
      // -9223372036854775808. Integers too large for their kind, such as 18446744073709551616,
      // fall through and are read as doubles.
      if (magnitude <= std::uint64_t{1} << 63) {
        return JsonNumber{static_cast<std::int64_t>(0 - magnitude)};
      }
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Overflow is an error; underflow reads as zero. The decimal exponent of
    // the first significant digit tells them apart.
    std::int64_t leading = -1;
    // Starts as the power of ten of the first digit and drops by one for each leading zero. In
    // 0.001e-400 it goes from 0 to -3, which makes -403 with the exponent, an underflow; 1e400
    // makes 400, an overflow.
    std::int64_t place = static_cast<std::int64_t>(int_end - int_start) - 1;
    for (std::size_t i = int_start; i < pos_ && leading < 0; ++i) {
      const char c = text_[i];
      if (c == '.') continue;
      if (c == 'e' || c == 'E') break;
      if (c != '0')
        leading = 0;
      else
        --place;
    }
    if (leading >= 0 && place + exponent > 0) {
      return std::unexpected(error_at(start, "number out of range"));
    }
    return JsonNumber{negative ? -0.0 : 0.0};
  }
  if (ec != std::errc{}) return std::unexpected(error_at(start, "invalid number"));
  return JsonNumber{value};
}

// Called before the bracket is consumed, so the limit error points at it. The flag is set anew
// each time because an earlier container at the same depth may have left it false. depth_ can
// reach kMaxJsonDepth, so first_member_ needs a slot for that index too.
std::expected<void, JsonError> JsonReader::enter() {
  if (depth_ >= kMaxJsonDepth) return std::unexpected(error("recursion limit exceeded"));
  ++depth_;
  first_member_[depth_] = true;
  return {};
}

std::expected<void, JsonError> JsonReader::begin_object(std::string_view expected) {
  if (peek() != Next::Object) return std::unexpected(invalid_type_here(expected));
  if (auto r = enter(); !r) return r;
  ++pos_;
  return {};
}

// Consumes the separator, the key and the colon, so the caller must read or skip the member's
// value before the next call. An empty optional means the object has closed and depth_ has gone
// down. The key can live in scratch_, where a later string with an escape overwrites it.
std::expected<std::optional<std::string_view>, JsonError> JsonReader::next_key() {
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  char c = text_[pos_];
  // Tested before the comma, so that an empty object and the last member can close; after a comma
  // a brace is refused.
  if (c == '}') {
    ++pos_;
    --depth_;
    return std::nullopt;
  }
  if (!first_member_[depth_]) {
    if (c != ',') return std::unexpected(error("expected `,` or `}`"));
    ++pos_;
    skip_whitespace();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
    c = text_[pos_];
    if (c == '}') return std::unexpected(error("trailing comma"));
  }
  first_member_[depth_] = false;
  if (c != '"') return std::unexpected(error("key must be a string"));
  auto key = scan_string();
  if (!key) return std::unexpected(key.error());
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(error("expected `:`"));
  ++pos_;
  return std::optional<std::string_view>(*key);
}

std::expected<void, JsonError> JsonReader::begin_array(std::string_view expected) {
  if (peek() != Next::Array) return std::unexpected(invalid_type_here(expected));
  if (auto r = enter(); !r) return r;
  ++pos_;
  return {};
}

// True leaves an element for the caller to read; false means the array has closed and depth_ has
// gone down. In [,1] no comma is looked for ahead of the first element, so this returns true and
// the read that follows fails with "expected value".
std::expected<bool, JsonError> JsonReader::next_element() {
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a list"));
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first_member_[depth_]) {
    if (c != ',') return std::unexpected(error("expected `,` or `]`"));
    ++pos_;
    skip_whitespace();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a list"));
    if (text_[pos_] == ']') return std::unexpected(error("trailing comma"));
  }
  first_member_[depth_] = false;
  return true;
}

// Folds a repeat into the count of the note already held. Once kMostReadNotes notes are held, a
// new one only raises dropped, again on each repeat, since it is not there to be found. The limit
// also bounds the linear search.
void add_read_note(std::vector<ReadNote>& notes, std::size_t& dropped, ReadNote::Kind kind, std::string_view record,
                   std::string_view key) {
  for (ReadNote& note : notes) {
    if (note.kind == kind && note.record == record && note.key == key) {
      ++note.count;
      return;
    }
  }
  if (notes.size() >= kMostReadNotes) {
    ++dropped;
    return;
  }
  notes.push_back(ReadNote{kind, std::string(record), std::string(key), 1});
}

std::expected<void, JsonError> JsonReader::finish() {
  skip_whitespace();
  if (pos_ != text_.size()) return std::unexpected(error("trailing characters"));
  return {};
}

// Applies the same syntax checks as a read, so malformed text is an error even in a value nobody
// wants. It can overwrite scratch_, and with it the key next_key has just given. Recursion is
// bounded because begin_array and begin_object refuse to go past kMaxJsonDepth.
std::expected<void, JsonError> JsonReader::skip_value() {
  switch (peek()) {
    case Next::End: return std::unexpected(error("EOF while parsing a value"));
    case Next::Invalid: return std::unexpected(error("expected value"));
    case Next::Null: return expect_literal("null");
    case Next::Boolean: return expect_literal(text_[pos_] == 't' ? "true" : "false");
    case Next::Number: {
      auto r = scan_number(false);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    case Next::String: {
      auto r = scan_string();
      if (!r) return std::unexpected(r.error());
      return {};
    }
    case Next::Array: {
      if (auto r = begin_array("a sequence"); !r) return r;
      while (true) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto r = skip_value(); !r) return r;
      }
    }
    case Next::Object: {
      if (auto r = begin_object("a map"); !r) return r;
      while (true) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return {};
        if (auto r = skip_value(); !r) return r;
      }
    }
  }
  return {};
}

std::expected<JsonValue, JsonError> JsonReader::read_value() { return read_value_at_depth(); }

std::expected<JsonValue, JsonError> JsonReader::read_value_at_depth() {
  switch (peek()) {
    case Next::End: return std::unexpected(error("EOF while parsing a value"));
    case Next::Invalid: return std::unexpected(error("expected value"));
    case Next::Null:
      if (auto r = expect_literal("null"); !r) return std::unexpected(r.error());
      return JsonValue(nullptr);
    case Next::Boolean: {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      return JsonValue(*b);
    }
    case Next::Number: {
      auto n = scan_number();
      if (!n) return std::unexpected(n.error());
      // The visit keeps the number's own kind: unsigned, signed or double.
      return std::visit([](auto v) { return JsonValue(v); }, *n);
    }
    case Next::String: {
      auto s = scan_string();
      if (!s) return std::unexpected(s.error());
      return JsonValue(std::string(*s));
    }
    case Next::Array: {
      if (auto r = begin_array("a sequence"); !r) return std::unexpected(r.error());
      JsonArray array;
      while (true) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return JsonValue(std::move(array));
        auto element = read_value_at_depth();
        if (!element) return element;
        array.push_back(std::move(*element));
      }
    }
    case Next::Object: {
      if (auto r = begin_object("a map"); !r) return std::unexpected(r.error());
      JsonObject object;
      while (true) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return JsonValue(std::move(object));
        // Copied before the value is read, because a string inside that value may overwrite
        // scratch_, where the key can live. A repeated key then keeps its last value.
        std::string name(**key);
        auto member = read_value_at_depth();
        if (!member) return member;
        object.insert_or_assign(std::move(name), std::move(*member));
      }
    }
  }
  return JsonValue(nullptr);
}

// Takes exactly one value, with whitespace allowed around it: "1 2" reads the 1 and then fails in
// finish with "trailing characters".
std::expected<JsonValue, JsonError> parse_json(std::string_view text) {
  JsonReader reader(text);
  auto value = reader.read_value();
  if (!value) return value;
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  return value;
}

}  // namespace rulka::format
