#pragma once
// Two hex digits per byte, looked up rather than computed: ids are most of
// a mesh's text, in the manifest and in the mesh blobs alike.
#include <cstddef>
#include <cstring>

#include "rulka/base/uuid.hpp"

namespace rulka::format {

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

// An id's 36 characters, hyphenated, in lower or upper case; returns the
// end of the text.
template <class Char>
Char* write_uuid_text(Char* at, const Uuid& id, bool upper_case) {
  const auto& pairs = upper_case ? kHexPairs.upper : kHexPairs.lower;
  for (std::size_t i = 0; i < 16; ++i) {
    std::memcpy(at, pairs[id.bytes[i]], 2);
    at += 2;
    if (i == 3 || i == 5 || i == 7 || i == 9) *at++ = '-';
  }
  return at;
}

}  // namespace rulka::format
