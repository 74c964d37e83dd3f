// Old-style (OpenStep) property lists: { key = value; }, ( a, b ), <hex data>,
// "quoted" and bare strings, // and /* */ comments. A bare word that reads
// completely as a decimal integer or real becomes that number, so geometry
// written this way keeps its numbers; quoted text always stays a string.
// GNUstep's typed forms <*I5>, <*R1.5>, <*BY>, <*BN> and <*D...> are read too.
#include "plist/parsers.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

// With '/' in the set, slashes inside a word belong to it: a//b is one word, not a word and a
// comment.
bool is_bare_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int plist_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A recursive descent over one cursor, pos_. Each read_ method for a value starts with the cursor
// on the value's first character and leaves it just past the last one; after a failure the cursor
// is not restored, because the error is passed straight up and ends the parse.
class AsciiReader {
 public:
  explicit AsciiReader(std::string_view text) : text_(text) {}

  std::expected<PlistValue, PlistError> read() {
    // Checked once for the whole text, so the later code can go byte by byte: in valid UTF-8 no
    // byte of a multi-byte character equals a quote, a backslash or other ASCII punctuation.
    if (!is_valid_utf8(text_)) return fail_at(0, "text is not valid UTF-8");
    auto value = read_value(0);
    if (!value) return value;
    if (auto r = skip_space(); !r) return std::unexpected(r.error());
    if (pos_ != text_.size()) return fail("unexpected text after the property list");
    return value;
  }

 private:
  std::unexpected<PlistError> fail_at(std::size_t at, std::string message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return std::unexpected(PlistError{"ASCII property list: " + message + " at line " + std::to_string(line) +
                                      " column " + std::to_string(at - line_start + 1)});
  }
  std::unexpected<PlistError> fail(std::string message) const { return fail_at(pos_, std::move(message)); }

  std::expected<void, PlistError> skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        const std::size_t end = text_.find('\n', pos_);
        // A line comment may end the text without a newline.
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (text_.substr(pos_, 2) == "/*") {
        const std::size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return fail("unterminated comment");
        pos_ = end + 2;
      } else {
        return {};
      }
    }
    return {};
  }

  std::expected<PlistValue, PlistError> read_value(std::size_t depth) {
    // The root has depth 0 and each array or dictionary passes depth + 1, so this bounds the
    // recursion, and with it the stack, on deeply nested input.
    if (depth > kMaxPlistDepth) return fail("nested too deeply");
    if (auto r = skip_space(); !r) return std::unexpected(r.error());
    if (pos_ >= text_.size()) return fail("unexpected end of property list");
    const char c = text_[pos_];
    if (c == '{') return read_dictionary(depth);
    if (c == '(') return read_array(depth);
    if (c == '<') return read_data();
    if (c == '"' || c == '\'') {
      auto s = read_quoted();
      if (!s) return std::unexpected(s.error());
      return PlistValue(std::move(*s));
    }
    // The character just tested guarantees a word of at least one character, and skip_space has
    // already consumed a comment that might have looked like its start.
    if (is_bare_char(c)) return typed_bare_word(read_bare());
    return fail(std::string("unexpected character '") + c + "'");
  }

  std::string_view read_bare() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_bare_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Chooses by the characters present: 12 and -3 go to the integer parser, 1.5 and 1e5 to the real
  // parser. A word without a digit, such as a lone "-", stays a string and never reaches either
  // parser.
  static PlistValue typed_bare_word(std::string_view word) {
    bool digits_only = true;
    bool has_digit = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      const bool digit = c >= '0' && c <= '9';
      has_digit = has_digit || digit;
      if (!digit && !(i == 0 && (c == '-' || c == '+'))) digits_only = false;
    }
    if (has_digit && digits_only) {
      if (auto n = parse_plist_integer_text(word)) return PlistValue(*n);
      // Digits the integer parser refuses stay text instead of being tried as a real, which could
      // lose digits.
      return PlistValue(std::string(word));
    }
    if (has_digit) {
      if (auto d = parse_plist_real_text(word, false)) return PlistValue(*d);
    }
    return PlistValue(std::string(word));
  }

  // The opening character decides the closing one, so the other kind of quote can stand inside
  // unescaped. Line breaks are taken as they come.
  std::expected<std::string, PlistError> read_quoted() {
    const char quote = text_[pos_++];
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) return fail("unterminated string");
      const char c = text_[pos_++];
      if (c == quote) return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return fail("unterminated string");
      // The backslash's offset, kept because pos_ moves on through the digits before an escape can
      // be found invalid.
      const std::size_t escape_at = pos_ - 1;
      const char e = text_[pos_++];
      switch (e) {
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        case 'U':
        case 'u': {
          auto unit = read_hex_unit();
          if (!unit) return fail_at(escape_at, "invalid \\U escape");
          char32_t cp = *unit;
          // A low surrogate is accepted only as the second half of a pair, handled below; alone it
          // is no character and has no UTF-8 form.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(escape_at, "unpaired surrogate in \\U escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\U" && text_.substr(pos_, 2) != "\\u") {
              return fail_at(escape_at, "unpaired surrogate in \\U escape");
            }
            pos_ += 2;
            auto low = read_hex_unit();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail_at(escape_at, "unpaired surrogate in \\U escape");
            // Each half carries ten bits. For \UD83D\UDE00 the high half gives 0x3D << 10 = 0xF400
            // and the low half 0x200, so the sum is 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            // At most two more digits are taken, so \1012 is 'A' (octal 101 = 65) followed by '2'.
            for (int i = 0; i < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i) {
              value = value * 8 + static_cast<unsigned>(text_[pos_++] - '0');
            }
            // Three octal digits reach 511. A value up to 255 is taken as a code point, not a raw
            // byte: \351 is 233 and becomes the two bytes C3 A9, which keeps the string valid
            // UTF-8.
            if (value > 0xFF) return fail_at(escape_at, "octal escape out of range");
            append_utf8(out, value);
          } else {
            out.push_back(e);  // \" \' \\ and any other character stand for themselves
          }
      }
    }
  }

  // Takes one to four digits and stops at the first character that is not hex, so \U41 before a
  // closing quote is 'A'. Four digits at most keep the value within 0xFFFF.
  std::optional<char32_t> read_hex_unit() {
    char32_t value = 0;
    int digits = 0;
    while (digits < 4 && pos_ < text_.size() && plist_hex_digit(text_[pos_]) >= 0) {
      value = value << 4 | static_cast<char32_t>(plist_hex_digit(text_[pos_++]));
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  std::expected<PlistValue, PlistError> read_data() {
    ++pos_;  // '<'
    if (pos_ < text_.size() && text_[pos_] == '*') return read_typed();
    std::vector<std::uint8_t> bytes;
    // The first digit of a byte waiting for its second, or -1 when none is pending.
    int high = -1;
    while (true) {
      // Space and comments are skipped before each digit, even between the two halves of a byte:
      // <0 f> is the single byte 0x0F, and <> is empty data.
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      if (pos_ >= text_.size()) return fail("unterminated data");
      const char c = text_[pos_++];
      if (c == '>') break;
      const int d = plist_hex_digit(c);
      if (d < 0) return fail_at(pos_ - 1, "invalid character in data");
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    if (high >= 0) return fail("data has an odd number of hex digits");
    return PlistValue(PlistData{std::move(bytes)});
  }

  std::expected<PlistValue, PlistError> read_typed() {
    // pos_ is on the '*', so this is the '<', where errors in a typed value are reported.
    const std::size_t start = pos_ - 1;
    ++pos_;  // '*'
    const std::size_t end = text_.find('>', pos_);
    // The second test refuses <*>, which has no type letter; past it, the length computed for
    // `body` cannot wrap below zero.
    if (end == std::string_view::npos || end == pos_) return fail_at(start, "unterminated typed value");
    const char type = text_[pos_];
    const std::string_view body = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    switch (type) {
      case 'I':
        if (auto n = parse_plist_integer_text(body)) return PlistValue(*n);
        return fail_at(start, "invalid typed integer");
      case 'R':
        if (auto d = parse_plist_real_text(body)) return PlistValue(*d);
        return fail_at(start, "invalid typed real");
      case 'B':
        if (body == "Y") return PlistValue(true);
        if (body == "N") return PlistValue(false);
        return fail_at(start, "invalid typed boolean");
      case 'D': {
        // "YYYY-MM-DD HH:MM:SS +ZZZZ"
        if (body.size() == 25 && body[10] == ' ' && body[19] == ' ' && (body[20] == '+' || body[20] == '-')) {
          std::string iso(body.substr(0, 10));
          iso += 'T';
          iso += body.substr(11, 8);
          // The local time is read as if it were UTC, and the zone is taken off afterwards.
          iso += 'Z';
          auto seconds = parse_plist_iso_date(iso);
          auto zone = parse_plist_integer_text(body.substr(21, 4));
          // The sign was already read from body[20], so a second minus among the zone digits is
          // refused.
          if (seconds && zone && !zone->negative && zone->magnitude % 100 < 60 && zone->magnitude <= 2359) {
            const double offset = static_cast<double>(zone->magnitude / 100 * 3600 + zone->magnitude % 100 * 60);
            // A zone ahead of UTC is subtracted: +0130 gives 1 * 3600 + 30 * 60 = 5400 seconds, so
            // 12:00 there is 10:30 UTC.
            return PlistValue(PlistDate{*seconds - (body[20] == '+' ? offset : -offset)});
          }
        }
        return fail_at(start, "invalid typed date");
      }
      default: return fail_at(start, "unknown typed value");
    }
  }

  std::expected<PlistValue, PlistError> read_array(std::size_t depth) {
    ++pos_;  // '('
    PlistArray array;
    while (true) {
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      if (pos_ >= text_.size()) return fail("unterminated array");
      if (text_[pos_] == ')') {
        ++pos_;
        return PlistValue(std::move(array));
      }
      auto element = read_value(depth + 1);
      if (!element) return element;
      array.push_back(std::move(*element));
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      if (pos_ >= text_.size()) return fail("unterminated array");
      if (text_[pos_] == ',') {
        // The loop then looks for ')' again, so a comma after the last element is allowed: ( a, b,
        // ) has two elements.
        ++pos_;
      } else if (text_[pos_] != ')') {
        return fail("expected ',' or ')' in an array");
      }
    }
  }

  std::expected<PlistValue, PlistError> read_dictionary(std::size_t depth) {
    ++pos_;  // '{'
    DictionaryBuilder builder;
    while (true) {
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      if (pos_ >= text_.size()) return fail("unterminated dictionary");
      if (text_[pos_] == '}') {
        ++pos_;
        return PlistValue(std::move(builder.dictionary));
      }
      const std::size_t key_at = pos_;
      std::string key;
      if (text_[pos_] == '"' || text_[pos_] == '\'') {
        auto quoted = read_quoted();
        if (!quoted) return std::unexpected(quoted.error());
        key = std::move(*quoted);
      } else if (is_bare_char(text_[pos_])) {
        // A bare key skips typed_bare_word, so the key 12 stays the text "12".
        key = std::string(read_bare());
      } else {
        return fail("expected a key in a dictionary");
      }
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      if (pos_ >= text_.size() || text_[pos_] != '=') return fail("expected '=' after a key");
      ++pos_;
      auto value = read_value(depth + 1);
      if (!value) return value;
      if (auto r = skip_space(); !r) return std::unexpected(r.error());
      // Required after the last entry too, unlike the comma in an array.
      if (pos_ >= text_.size() || text_[pos_] != ';') return fail("expected ';' after a value");
      ++pos_;
      // The duplicate shows only once its value has been read, so the error goes back to key_at.
      // The key is not moved, as the message still needs it.
      if (!builder.add(key, std::move(*value))) return fail_at(key_at, "duplicate key \"" + key + "\" in a dictionary");
    }
  }

  std::string_view text_;
  // Never beyond text_.size(), which the substr calls rely on: they throw for a start past the
  // end.
  std::size_t pos_ = 0;
};

}  // namespace

// The reader only views `bytes`, which must stay unchanged until this returns.
std::expected<PlistValue, PlistError> parse_ascii_plist(std::span<const std::uint8_t> bytes) {
  return AsciiReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).read();
}

}  // namespace rulka::format
