#include "rulka/core/document/object_names.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "rulka/base/utf8.hpp"
#include "rulka/core/document/hierarchy.hpp"

namespace rulka {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point encoded by exactly `bytes`, or none when they are not one
// well-formed UTF-8 sequence (overlong forms, surrogates and values beyond
// U+10FFFF are none: the shared reader makes each a replacement).
std::optional<char32_t> decode_one(std::string_view bytes) {
  const std::u32string points = utf8_code_points(bytes);
  if (points.size() != 1 || (points[0] == U'\uFFFD' && bytes != "\xEF\xBF\xBD")) return std::nullopt;
  return points[0];
}

std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(sequence_length(static_cast<std::uint8_t>(text.front())), text.size());
    const auto c = decode_one(text.substr(0, n));
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // The last sequence starts at the last byte that is not a continuation
    // byte, at most four bytes back.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const auto c = decode_one(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string make_unique_name(const std::string& base, std::unordered_set<std::string>& taken) {
  return unique_name_in_set(taken, base);
}

}  // namespace rulka
