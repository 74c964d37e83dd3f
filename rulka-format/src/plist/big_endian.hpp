#pragma once
// Big-endian unsigned integers of 1 to 8 bytes, as binary property lists
// store references, offsets and counts. Every object visit reads a few, so
// the usual widths are single loads rather than a loop over the bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rulka::format {

[[gnu::always_inline]] inline std::uint64_t read_big_endian(const std::uint8_t* p, std::size_t width) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (width) {
      case 1: return p[0];
      case 2: return std::uint64_t{p[0]} << 8 | p[1];
      case 4: {
        std::uint32_t value = 0;
        std::memcpy(&value, p, 4);
        return std::byteswap(value);
      }
      case 8: {
        std::uint64_t value = 0;
        std::memcpy(&value, p, 8);
        return std::byteswap(value);
      }
      default: break;
    }
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace rulka::format
