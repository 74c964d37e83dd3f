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

}  // namespace rulka
