#include "internal/jpeg_tables.hpp"

#include <cstddef>

namespace rulka::ui {

bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes) {
  // The decoder reads a zero past the end.
  const auto byte_at = [&](std::size_t i) -> int { return i < bytes.size() ? bytes[i] : 0; };
  // Every table segment the decoder reads begins with FF C4, wherever it
  // finds one (between scans it looks for markers in the data), so each FF C4
  // is read as the decoder would read it.
  for (std::size_t marker = 0; marker + 1 < bytes.size(); ++marker) {
    if (bytes[marker] != 0xFF || bytes[marker + 1] != 0xC4) continue;
    std::size_t at = marker + 2;
    long left = (byte_at(at) << 8 | byte_at(at + 1)) - 2;
    at += 2;
    while (left > 0) {
      const int kind = byte_at(at++);
      if ((kind >> 4) > 1 || (kind & 15) > 3) break;  // the decoder stops at such a table
      long codes = 0;
      for (int length = 0; length < 16; ++length) codes += byte_at(at++);
      if (codes > 256) return false;
      at += static_cast<std::size_t>(codes);
      left -= 17 + codes;
    }
  }
  return true;
}

}  // namespace rulka::ui
