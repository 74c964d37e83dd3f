#pragma once
// Small text helpers shared by the SVG reader's parts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/siphash.hpp"

namespace rulka::format::svg_text {

inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Exactly `word` (given in lower case), ASCII case-insensitively.
inline bool equals_ascii_nocase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Length in bytes of the Unicode white-space character (the White_Space
// property) that starts at `at`, or 0. Text is UTF-8.
std::size_t white_space_length_at(std::string_view text, std::size_t at);
// Length of the Unicode white-space character that ends just before `end`.
std::size_t white_space_length_before(std::string_view text, std::size_t end);

// Trims Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// Keyed like the id containers, so crafted names cannot force long chains.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    const HashKey& key = process_hash_key();
    return static_cast<std::size_t>(
        siphash13(key.k0, key.k1, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  }
};

}  // namespace rulka::format::svg_text
