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

// Accepts the hyphenated form (either case), the 32-digit simple form and the
// braced and "urn:uuid:" forms; anything else is nullopt.
std::optional<Uuid> parse_uuid(std::string_view text);

// Sets the version-4 and RFC 4122 variant bits of sixteen random bytes.
Uuid uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes);

}  // namespace rulka
