/*
 * Finds and trims Unicode white space in UTF-8 text without decoding the whole of it. Both
 * directions rest on white_space_length_at, which decodes one sequence of up to three bytes and
 * gives its length, or 0 when it is not white space.
 */
#include "svg/svg_text.hpp"

namespace rulka::format::svg_text {
namespace {

// The White_Space code points: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The cast keeps bytes from 0x80 up from turning negative where char is signed.
unsigned char byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The code point of a well-formed 1..3 byte sequence at `at` and its length;
// length 0 for anything else (white space never needs four bytes).
std::size_t decode_short(std::string_view text, std::size_t at, char32_t& cp) {
  const unsigned char b0 = byte_at(text, at);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // Checks the bound as well, so a sequence cut off by the end of the text gives 0.
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte_at(text, i) & 0xC0) == 0x80; };
  if ((b0 & 0xE0) == 0xC0 && continuation(at + 1)) {
    cp = static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte_at(text, at + 1) & 0x3F));
    return 2;
  }
  if ((b0 & 0xF0) == 0xE0 && continuation(at + 1) && continuation(at + 2)) {
    cp = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((byte_at(text, at + 1) & 0x3F) << 6) |
                               (byte_at(text, at + 2) & 0x3F));
    return 3;
  }
  return 0;
}

}  // namespace

std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  char32_t cp = 0;
  const std::size_t length = decode_short(text, at, cp);
  return length != 0 && is_white_space(cp) ? length : 0;
}

std::size_t white_space_length_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    // The sequence must end exactly at `end`: for U+00A0, bytes C2 A0, length 1 sees a lone
    // continuation byte and fails, then length 2 matches.
    if (white_space_length_at(text, end - length) == length) return length;
  }
  return 0;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (const std::size_t n = white_space_length_at(text, begin)) begin += n;
  std::size_t end = text.size();
  // For text that is all white space begin already equals end, and the result is empty.
  while (end > begin) {
    const std::size_t n = white_space_length_before(text, end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

}  // namespace rulka::format::svg_text
