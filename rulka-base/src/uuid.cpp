#include "rulka/base/uuid.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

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

// The 16 bytes from the digit pairs starting at `At` in `text`. A bad digit
// has the sign bit set, so every digit is read and one test at the end
// tells: ids are read by the million when a large project opens.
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

std::optional<Uuid> parse_plain(const char* text) {
  return parse_digit_pairs<0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30>(text);
}

// The hyphens at 8, 13, 18 and 23 are checked by the caller.
std::optional<Uuid> parse_hyphenated(const char* text) {
  return parse_digit_pairs<0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34>(text);
}

}  // namespace

bool Uuid::is_nil() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string to_string(const Uuid& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[id.bytes[i] >> 4]);
    out.push_back(kDigits[id.bytes[i] & 0xF]);
  }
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
