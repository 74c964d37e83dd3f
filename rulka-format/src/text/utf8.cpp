/*
 * Checks UTF-8 and converts between it and big-endian UTF-16. The two directions treat bad input
 * differently: utf16be_to_utf8 checks surrogate pairing itself and gives up with nullopt, while
 * append_utf16be decodes without checks and relies on its caller having passed text that
 * is_valid_utf8 would accept.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace rulka::format {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Ids and keys are ASCII: eight bytes at a time while no high bit is set.
    for (std::uint64_t word = 0; end - p >= 8; p += 8) {
      std::memcpy(&word, p, 8);
      // Leaves p at the start of the word with the high bit; the code below then steps over its
      // leading ASCII bytes singly.
      if ((word & 0x8080808080808080u) != 0) break;
    }
    // The word loop can consume the text exactly, for example at 16 ASCII bytes, and *p would then
    // read past the end.
    if (p == end) break;
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // clang-format off
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return false;
    // clang-format on
    if (static_cast<std::size_t>(end - p) <= extra) return false;
    for (std::size_t i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i] & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence
    // must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

std::optional<std::string> utf16be_to_utf8(const std::uint8_t* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = static_cast<char32_t>(units[2 * i] << 8 | units[2 * i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= count) return std::nullopt;
      const char32_t low = static_cast<char32_t>(units[2 * i + 2] << 8 | units[2 * i + 3]);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i then skips the low
      // half.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::size_t append_utf16be(std::string& out, std::string_view text) {
  std::size_t units = 0;
  auto put = [&](char32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
    ++units;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t cp = *p;
    std::size_t extra = 0;
    // clang-format off
    if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
    else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
    else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
    // clang-format on
    for (std::size_t i = 1; i <= extra && p + i < end; ++i) cp = cp << 6 | (p[i] & 0x3F);
    p += extra + 1;
    if (cp >= 0x10000) {
      // The reverse split: 0x1F600 leaves 0xF600, whose top bits 0x3D and low ten bits 0x200 give
      // D83D DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return units;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace rulka::format
