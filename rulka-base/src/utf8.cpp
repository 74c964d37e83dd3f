/*
 * Turns text that may be malformed into code points, repaired UTF-8, escaped text or a file name.
 * sequence_length is the one place that judges the bytes: utf8_code_points and
 * utf8_with_replacements both walk the text with it and put one U+FFFD for each invalid subpart,
 * so they agree on what is malformed. The escaping and file name functions start from those code
 * points, so bad bytes reach them as U+FFFD.
 */
#include "rulka/base/utf8.hpp"

#include <algorithm>

namespace rulka {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0; `invalid_length` gets the
// length of its maximal invalid subpart (at least 1).
std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t& invalid_length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to the invalid case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte has narrower limits: after E0 and F0 they shut out overlong forms,
    // after ED the surrogates, after F4 values above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char next = byte(i + k);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (next < min || next > max) return 0;
    // For E2 82 41 this reaches 2 before 41 fails, so the caller replaces two bytes with one mark
    // and then reads 41 as "A".
    invalid_length = k + 1;
  }
  return length;
}

}  // namespace

std::u32string utf8_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t invalid_length = 1;
    const std::size_t length = sequence_length(text, i, invalid_length);
    if (length == 0) {
      out.push_back(U'\uFFFD');
      i += invalid_length;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::string utf8_with_replacements(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t invalid_length = 1;
    const std::size_t length = sequence_length(text, i, invalid_length);
    if (length != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += invalid_length;
    }
  }
  return out;
}

std::string escape_control_characters(std::string_view bytes) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + 8);
  for (const char32_t cp : utf8_code_points(bytes)) {
    if (cp == U'\n' || (cp >= 0x20 && cp < 0x7F) || cp > 0x9F) {
      append_utf8(out, cp);
      continue;
    }
    out.append(cp < 0x80 ? "\\x" : "\\u00");
    out.push_back(kHex[(cp >> 4) & 0xF]);
    out.push_back(kHex[cp & 0xF]);
  }
  return out;
}

std::string proposed_file_stem(std::string_view name, std::string_view fallback, std::size_t max_bytes) {
  std::string cleaned;
  cleaned.reserve(name.size());
  for (const char32_t cp : utf8_code_points(name)) {
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
    append_utf8(cleaned, control || cp == U'/' || cp == U'\\' ? U'_' : cp);
  }
  const auto trimmed_start = [](char c) { return c == '.' || c == ' '; };
  std::size_t begin = 0;
  while (begin < cleaned.size() && trimmed_start(cleaned[begin])) ++begin;
  std::size_t end = std::min(cleaned.size(), begin + max_bytes);
  // Never cut inside a character: continuation bytes are 10xxxxxx.
  if (end < cleaned.size()) {
    while (end > begin && (static_cast<unsigned char>(cleaned[end]) & 0xC0) == 0x80) --end;
  }
  while (end > begin && trimmed_start(cleaned[end - 1])) --end;
  // A name of nothing but dots and spaces ends here, as does an empty one.
  if (begin == end) return std::string(fallback);
  return cleaned.substr(begin, end - begin);
}

}  // namespace rulka
