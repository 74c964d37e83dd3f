#include "export/fixed_text.hpp"

#include <bit>
#include <charconv>
#include <cstring>

#include "export/large_buffer.hpp"

namespace rulka::format::detail {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `value` right-aligned into the `width` bytes ending at `end`,
// zero-padded; returns the first byte written.
char* write_digits_backwards(char* end, std::uint64_t value, int min_width) {
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + static_cast<std::size_t>(value) * 2, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  while (end - p < min_width) *--p = '0';
  return p;
}

std::size_t with_to_chars(float value, char* out) {
  const auto result = std::to_chars(out, out + kFixed6Capacity, value, std::chars_format::fixed, 6);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace

namespace {

// format_fixed6, and whether its text reads back as the same float.
std::size_t fixed6_with_check(float value, char* out, bool& reads_back) {
  reads_back = true;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t exponent_bits = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (exponent_bits == 0xFF) {
    return with_to_chars(value, out);
  }
  // |value| = m 2^e exactly; N = |value| 10^6 rounded half to even.
  const std::uint64_t m = exponent_bits == 0 ? fraction : (fraction | 0x800000u);
  const int e = exponent_bits == 0 ? -149 : static_cast<int>(exponent_bits) - 150;
  const std::uint64_t scaled = m * 1000000u;  // below 2^44
  std::uint64_t n = 0;
  if (e >= 0) {
    // Beyond 2^39 the product leaves 64 bits: the library handles those.
    if (e > 15) {
      return with_to_chars(value, out);
    }
    n = scaled << e;
  } else if (-e < 48) {
    const int k = -e;
    const std::uint64_t quotient = scaled >> k;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    const bool up = remainder > half || (remainder == half && (quotient & 1) != 0);
    n = quotient + (up ? 1 : 0);
    // The text is off by `distance` / 2^k millionths; it reads back when
    // that is within half the gap to the neighbouring float (10^6 / 2 in
    // these units), a quarter below a power of two, whose lower gap is
    // half as wide. A tie goes to the even significand.
    const std::uint64_t distance = up ? (std::uint64_t{1} << k) - remainder : remainder;
    const bool narrow_below = !up && fraction == 0 && exponent_bits > 1;
    const std::uint64_t limit = narrow_below ? 250000 : 500000;
    reads_back = distance < limit || (distance == limit && (m & 1) == 0);
  } else {
    // Below 2^-4 of a millionth: rounds to zero.
    reads_back = m == 0;
  }
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  // The six decimals as three digit pairs, then the point and the integer.
  const auto fraction_digits = static_cast<std::uint32_t>(n % 1000000);
  std::memcpy(end - 2, kDigitPairs + (fraction_digits % 100) * 2, 2);
  std::memcpy(end - 4, kDigitPairs + (fraction_digits / 100 % 100) * 2, 2);
  std::memcpy(end - 6, kDigitPairs + (fraction_digits / 10000) * 2, 2);
  char* p = end - 7;
  *p = '.';
  p = write_digits_backwards(p, n / 1000000, 1);
  if (negative) *--p = '-';
  const auto length = static_cast<std::size_t>(end - p);
  std::memcpy(out, p, length);
  return length;
}

}  // namespace

std::size_t format_fixed6(float value, char* out) {
  bool reads_back = true;
  return fixed6_with_check(value, out, reads_back);
}

std::size_t format_position(float value, char* out) {
  bool reads_back = true;
  const std::size_t length = fixed6_with_check(value, out, reads_back);
  if (reads_back) return length;
  const auto result = std::to_chars(out, out + kFixed6Capacity, value, std::chars_format::fixed);
  return static_cast<std::size_t>(result.ptr - out);
}

void ExportText::reserve_more(std::size_t extra) {
  const std::size_t needed = size_ + extra;
  if (needed <= bytes_.capacity()) return;
  // A fresh block advised before the text is copied into it.
  std::vector<std::uint8_t> grown;
  reserve_large(grown, std::max(needed, bytes_.capacity() * 2));
  grown.resize(size_);
  if (size_ > 0) std::memcpy(grown.data(), bytes_.data(), size_);
  bytes_.swap(grown);
}

void ExportText::grow(std::size_t n) {
  constexpr std::size_t kBlock = 64 * 1024;
  reserve_more(std::max(n, kBlock));
  bytes_.resize(std::min(bytes_.capacity(), size_ + std::max(n, kBlock)));
}

void ExportText::decimal(std::uint64_t value) {
  char buffer[24];
  char* const end = buffer + sizeof buffer;
  const char* p = write_digits_backwards(end, value, 1);
  append(std::string_view(p, static_cast<std::size_t>(end - p)));
}

}  // namespace rulka::format::detail
