#pragma once
// Number and id text written straight into a caller's buffer, for writers
// that lay out many small records without a string append per value.
#include <cstddef>
#include <cstring>

#include "rulka/base/uuid.hpp"

namespace rulka::format {

// Room enough for any number's text as the writers below give it; they
// may write anywhere in it, past the text's end too.
inline constexpr std::size_t kJsonF32Chars = 24;
inline constexpr std::size_t kJsonF64Chars = 32;

// A number in its shortest form as append_json_f32 / append_json_f64 write
// it ("null" when not finite); returns the end of the text.
char* write_json_f32(char* at, float value);
char* write_json_f64(char* at, double value);

// Two hex digits per byte, looked up rather than computed: ids are most of
// a mesh's text.
struct HexPairs {
  char lower[256][2];
  char upper[256][2];
};

constexpr HexPairs make_hex_pairs() {
  HexPairs pairs{};
  constexpr char kLower[] = "0123456789abcdef";
  constexpr char kUpper[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    pairs.lower[b][0] = kLower[b >> 4];
    pairs.lower[b][1] = kLower[b & 0xF];
    pairs.upper[b][0] = kUpper[b >> 4];
    pairs.upper[b][1] = kUpper[b & 0xF];
  }
  return pairs;
}

inline constexpr HexPairs kHexPairs = make_hex_pairs();

// Room for an id as a JSON string.
inline constexpr std::size_t kQuotedUuidChars = 38;

// An id as a JSON string, hyphenated, in lower or upper case; returns the
// end of the text.
inline char* write_quoted_uuid(char* at, const Uuid& id, bool upper_case) {
  const auto& pairs = upper_case ? kHexPairs.upper : kHexPairs.lower;
  *at++ = '"';
  for (std::size_t i = 0; i < 16; ++i) {
    std::memcpy(at, pairs[id.bytes[i]], 2);
    at += 2;
    if (i == 3 || i == 5 || i == 7 || i == 9) *at++ = '-';
  }
  *at++ = '"';
  return at;
}

}  // namespace rulka::format
