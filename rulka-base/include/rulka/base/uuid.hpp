#pragma once
// 16-byte identifiers. Ordering is that of an unsigned big-endian 128-bit
// number, which is also the order of the canonical lower-case text form.
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rulka {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static constexpr Uuid nil() { return Uuid{}; }
  bool is_nil() const;
  // Two word compares instead of a byte-wise memcmp call: ids are compared
  // in every hash probe.
  friend constexpr bool operator==(const Uuid& a, const Uuid& b) {
    if (std::is_constant_evaluated()) return a.bytes == b.bytes;
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.bytes.data(), 8);
    std::memcpy(&a1, a.bytes.data() + 8, 8);
    std::memcpy(&b0, b.bytes.data(), 8);
    std::memcpy(&b1, b.bytes.data() + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  // The same order on two byte-swapped words: ids are ordered in every edge
  // key and sort.
  friend constexpr std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) {
    if (std::is_constant_evaluated()) return a.bytes <=> b.bytes;
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.bytes.data(), 8);
    std::memcpy(&a1, a.bytes.data() + 8, 8);
    std::memcpy(&b0, b.bytes.data(), 8);
    std::memcpy(&b1, b.bytes.data() + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      a0 = std::byteswap(a0);
      a1 = std::byteswap(a1);
      b0 = std::byteswap(b0);
      b1 = std::byteswap(b1);
    }
    return a0 != b0 ? a0 <=> b0 : a1 <=> b1;
  }
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string to_string(const Uuid& id);

namespace uuid_detail {

// The eight hex digits of four bytes, first byte first, as the bytes of one
// word in memory order: each byte's nibbles spread to bytes of their own,
// then turned to digits all at once, with no branch per digit (ids are most
// of a mesh's text). Little-endian machines only.
inline std::uint64_t hex_digits_of_four(const std::uint8_t* bytes, bool upper_case) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  std::uint32_t four = 0;
  std::memcpy(&four, bytes, 4);
  std::uint64_t spread = four;
  spread = (spread | spread << 16) & 0x0000FFFF0000FFFF;
  spread = (spread | spread << 8) & 0x00FF00FF00FF00FF;
  const std::uint64_t nibbles = (spread >> 4 & 0x0F * kOnes) | (spread & 0x0F * kOnes) << 8;
  const std::uint64_t letters = (nibbles + 0x06 * kOnes) >> 4 & kOnes;  // 1 where the nibble is 10 or more
  return nibbles + 0x30 * kOnes + letters * (upper_case ? 'A' - '0' - 10 : 'a' - '0' - 10);
}

}  // namespace uuid_detail

// An id's 36 characters, hyphenated, in lower or upper case, at `at`;
// returns the end of the text.
template <class Char>
Char* write_uuid_text(Char* at, const Uuid& id, bool upper_case) {
  static_assert(sizeof(Char) == 1);
#if defined(__SSE2__)
  // All 32 digits at once: each byte's two nibbles side by side in order,
  // then '0' added, and the step to the letters where a nibble passes 9.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(id.bytes.data()));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i low = _mm_and_si128(bytes, nibble);
  const __m128i letter_step = _mm_set1_epi8(static_cast<char>(upper_case ? 'A' - '0' - 10 : 'a' - '0' - 10));
  const auto digits_of = [&](__m128i nibbles) {
    const __m128i letters = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), _mm_and_si128(letters, letter_step));
  };
  alignas(16) char digits[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(digits), digits_of(_mm_unpacklo_epi8(high, low)));
  _mm_store_si128(reinterpret_cast<__m128i*>(digits + 16), digits_of(_mm_unpackhi_epi8(high, low)));
  std::memcpy(at, digits, 8);
  at[8] = '-';
  std::memcpy(at + 9, digits + 8, 4);
  at[13] = '-';
  std::memcpy(at + 14, digits + 12, 4);
  at[18] = '-';
  std::memcpy(at + 19, digits + 16, 4);
  at[23] = '-';
  std::memcpy(at + 24, digits + 20, 12);
  return at + 36;
#else
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t first = uuid_detail::hex_digits_of_four(&id.bytes[0], upper_case);
    const std::uint64_t second = uuid_detail::hex_digits_of_four(&id.bytes[4], upper_case);
    const std::uint64_t third = uuid_detail::hex_digits_of_four(&id.bytes[8], upper_case);
    const std::uint64_t fourth = uuid_detail::hex_digits_of_four(&id.bytes[12], upper_case);
    const auto* second_digits = reinterpret_cast<const char*>(&second);
    const auto* third_digits = reinterpret_cast<const char*>(&third);
    std::memcpy(at, &first, 8);
    at[8] = '-';
    std::memcpy(at + 9, second_digits, 4);
    at[13] = '-';
    std::memcpy(at + 14, second_digits + 4, 4);
    at[18] = '-';
    std::memcpy(at + 19, third_digits, 4);
    at[23] = '-';
    std::memcpy(at + 24, third_digits + 4, 4);
    std::memcpy(at + 28, &fourth, 8);
    return at + 36;
  } else {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
      *at++ = static_cast<Char>(digits[id.bytes[i] >> 4]);
      *at++ = static_cast<Char>(digits[id.bytes[i] & 0xF]);
    }
    return at;
  }
#endif
}

// Accepts the hyphenated form (either case), the 32-digit simple form and the
// braced and "urn:uuid:" forms; anything else is nullopt.
std::optional<Uuid> parse_uuid(std::string_view text);

// Sets the version-4 and RFC 4122 variant bits of sixteen random bytes.
Uuid uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes);

}  // namespace rulka
