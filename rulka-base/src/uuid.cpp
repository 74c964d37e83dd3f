#include "rulka/base/uuid.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace rulka {
namespace {

// Hexadecimal digit values by byte, -1 for any other byte.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return values;
}();

// The 16 bytes from the digit pairs starting at `At` in `text`, one digit at
// a time (big-endian machines). A bad digit has the sign bit set.
template <std::size_t... At>
std::optional<Uuid> parse_digit_pairs(const char* text) {
  Uuid id;
  int bad = 0;
  std::size_t i = 0;
  auto pair = [&](std::size_t at) {
    const int hi = kHexValues[static_cast<unsigned char>(text[at])];
    const int lo = kHexValues[static_cast<unsigned char>(text[at + 1])];
    bad |= hi | lo;
    id.bytes[i++] = static_cast<std::uint8_t>(hi << 4 | lo);
  };
  (pair(At), ...);
  if (bad < 0) return std::nullopt;
  return id;
}

// Eight hex digits at once (SWAR; byte 0 is the first digit): their four
// bytes into `out`, false if any is not a digit. Per byte, with the top bit
// kept clear so no addition carries into the next byte: adding 0x80 - lo sets
// the top bit when the byte is at least lo, adding 0x7F - hi when it is above
// hi. "A"-"F" and "a"-"f" are one range once 0x20 is set.
bool decode_eight_hex_digits(std::uint64_t x, std::uint8_t* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x8080808080808080;
  const std::uint64_t low7 = x & ~kTops;
  const std::uint64_t digit = (low7 + 0x50 * kOnes) & ~(low7 + 0x46 * kOnes);  // 0x30 to 0x39
  const std::uint64_t folded = low7 | 0x20 * kOnes;
  const std::uint64_t letter = (folded + 0x1F * kOnes) & ~(folded + 0x19 * kOnes) & kTops;  // 0x61 to 0x66
  if (((digit | letter) & ~x & kTops) != kTops) return false;
  const std::uint64_t value = (x & 0x0F * kOnes) + (letter >> 7) * 9;
  std::uint64_t pairs = ((value << 4) | (value >> 8)) & 0x00FF00FF00FF00FF;
  pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFF;
  pairs = (pairs | pairs >> 16) & 0x00000000FFFFFFFF;
  const auto bytes = static_cast<std::uint32_t>(pairs);
  std::memcpy(out, &bytes, 4);
  return true;
}

std::uint64_t load_eight(const char* text) {
  std::uint64_t word = 0;
  std::memcpy(&word, text, 8);
  return word;
}

// Two groups of four digits as one word of eight.
std::uint64_t load_four_and_four(const char* first, const char* second) {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::memcpy(&a, first, 4);
  std::memcpy(&b, second, 4);
  return std::uint64_t{a} | std::uint64_t{b} << 32;
}

std::optional<Uuid> parse_plain(const char* text) {
  if constexpr (std::endian::native == std::endian::little) {
    Uuid id;
    bool good = decode_eight_hex_digits(load_eight(text), &id.bytes[0]);
    good &= decode_eight_hex_digits(load_eight(text + 8), &id.bytes[4]);
    good &= decode_eight_hex_digits(load_eight(text + 16), &id.bytes[8]);
    good &= decode_eight_hex_digits(load_eight(text + 24), &id.bytes[12]);
    if (!good) return std::nullopt;
    return id;
  }
  return parse_digit_pairs<0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30>(text);
}

// The hyphens at 8, 13, 18 and 23 are checked by the caller.
std::optional<Uuid> parse_hyphenated(const char* text) {
  if constexpr (std::endian::native == std::endian::little) {
    Uuid id;
    bool good = decode_eight_hex_digits(load_eight(text), &id.bytes[0]);
    good &= decode_eight_hex_digits(load_four_and_four(text + 9, text + 14), &id.bytes[4]);
    good &= decode_eight_hex_digits(load_four_and_four(text + 19, text + 24), &id.bytes[8]);
    good &= decode_eight_hex_digits(load_eight(text + 28), &id.bytes[12]);
    if (!good) return std::nullopt;
    return id;
  }
  return parse_digit_pairs<0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34>(text);
}

}  // namespace

bool Uuid::is_nil() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string to_string(const Uuid& id) {
  std::string out(36, '\0');
  write_uuid_text(out.data(), id, false);
  return out;
}

// By length: 32 digits, the hyphenated form (the stored one, so first), that
// form in braces, or after "urn:uuid:". A prefix or brace at another length
// leaves a character that is no digit, so it fails there.
std::optional<Uuid> parse_uuid(std::string_view text) {
  switch (text.size()) {
    case 36: break;
    case 32: return parse_plain(text.data());
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      text = text.substr(1, 36);
      break;
    case 45:
      if (!text.starts_with("urn:uuid:")) return std::nullopt;
      text.remove_prefix(9);
      break;
    default: return std::nullopt;
  }
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  return parse_hyphenated(text.data());
}

Uuid uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return Uuid{bytes};
}

}  // namespace rulka
