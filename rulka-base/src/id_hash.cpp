#include "rulka/base/id_hash.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "rulka/base/random.hpp"

namespace rulka {

namespace {

HashKey chosen_hash_key() {
  HashKey k;
  if (const char* text = std::getenv("RULKA_HASH_KEY"); text && *text) {
    std::uint64_t seed = 0;
    const auto end = text + std::strlen(text);
    if (std::from_chars(text, end, seed).ptr == end) {
      k.k0 = seed;
      k.k1 = seed * 0x9E3779B97F4A7C15ull + 1;
      return k;
    }
  }
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  std::memcpy(&k.k0, bytes.data(), 8);
  std::memcpy(&k.k1, bytes.data() + 8, 8);
  return k;
}

}  // namespace

const HashKey& process_hash_key() {
  static const HashKey key = [] {
    HashKey k = chosen_hash_key();
    // The ids' last multiply takes k1 with odd constants flipped in: an even
    // k1 keeps that factor odd, never zero, whatever the key.
    k.k1 &= ~std::uint64_t{1};
    return k;
  }();
  return key;
}

std::vector<Uuid> sorted_ids(const IdSet& ids) {
  std::vector<Uuid> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace rulka
