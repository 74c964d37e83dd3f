#pragma once
// Hashing for the open-addressing lookup tables. Keyed per process like the
// id containers, so crafted ids cannot force long probe chains.
#include <bit>
#include <cstdint>
#include <cstring>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka {

// splitmix64's finaliser: every input bit reaches every output bit.
inline std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

inline std::uint64_t table_seed() {
  const HashKey& k = process_hash_key();
  return mix64(k.k0 ^ std::rotl(k.k1, 17));
}

inline std::uint64_t table_hash(std::uint64_t seed, const Uuid& id) {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  std::memcpy(&lo, id.bytes.data(), 8);
  std::memcpy(&hi, id.bytes.data() + 8, 8);
  return mix64(seed ^ lo ^ std::rotl(hi * 0x9E3779B97F4A7C15ull, 29));
}

}  // namespace rulka
