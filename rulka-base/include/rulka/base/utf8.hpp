#pragma once
// UTF-8 encoding and lossy decoding shared by the text readers and by
// everything that shows a file name.
#include <string>
#include <string_view>

namespace rulka {

// Appends the UTF-8 form of a code point; a surrogate or a value beyond
// U+10FFFF becomes U+FFFD.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// `bytes` as UTF-8 text: valid text unchanged, and each maximal invalid
// subpart (the longest start of a well-formed sequence there, or else one
// byte) replaced by one U+FFFD, as Unicode recommends.
std::string utf8_with_replacements(std::string_view bytes);

// The code points of `bytes` read the same way, each maximal invalid subpart
// one U+FFFD.
std::u32string utf8_code_points(std::string_view bytes);

// `bytes` made safe to print on a terminal or show in a message box: read as
// UTF-8 with replacements, and every control character but the line break
// (C0, DEL and C1, which terminals take as escape sequences that set titles,
// clear the screen or write the clipboard) written visibly as `\xHH`, or
// `\u00HH` for C1. Text taken from files goes through this before printing.
std::string escape_control_characters(std::string_view bytes);

// A file name to propose for `name` (a project title, an object name): path
// separators and control characters become '_', leading dots and spaces and
// trailing dots and spaces go, and it is cut to at most `max_bytes` on a
// character boundary; empty, it is `fallback`.
std::string proposed_file_stem(std::string_view name, std::string_view fallback, std::size_t max_bytes = 200);

}  // namespace rulka
