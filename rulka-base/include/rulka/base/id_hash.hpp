#pragma once
// Id-keyed hash containers. The hasher is keyed per process (random, or from
// RULKA_HASH_KEY so a test run can be repeated), so iteration order is
// arbitrary: nothing may depend on it, and anything written to a file or
// compared as text is sorted first.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Chosen once per process: RULKA_HASH_KEY (a decimal number) when set,
// random otherwise.
const HashKey& process_hash_key();

namespace id_hash_detail {

// The 128-bit product of a and b, folded to 64 bits: every input bit
// reaches the middle of the result.
__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t folded_product(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Sixteen bytes hashed under the key: two multiplies, where SipHash took
// three rounds per word and a call (ids are hashed in every set probe).
// Both words enter the first product, the second spreads it to the low
// bits that power-of-two tables take.
inline std::uint64_t hash_words(std::uint64_t low, std::uint64_t high, const HashKey& key) {
  const std::uint64_t mixed =
      folded_product(low ^ key.k0 ^ 0xa0761d6478bd642full, high ^ key.k1 ^ 0xe7037ed1a0b428dbull);
  return folded_product(mixed ^ 0x8ebc6af09c88c6e3ull, key.k1 ^ 0x589965cc75374cc3ull);
}

inline std::uint64_t hash_id(const Uuid& id, const HashKey& key) {
  std::uint64_t low, high;
  std::memcpy(&low, id.bytes.data(), 8);
  std::memcpy(&high, id.bytes.data() + 8, 8);
  return hash_words(low, high, key);
}

// An ordered pair of ids: the first's hash enters the second's as its key.
inline std::uint64_t hash_id_pair(const Uuid& first, const Uuid& second, const HashKey& key) {
  const std::uint64_t h = hash_id(first, key);
  return hash_id(second, HashKey{key.k0 ^ h, key.k1 + h});
}

}  // namespace id_hash_detail

// Holds the process key, so that a probe reads no global.
struct IdHash {
  IdHash() : key_(process_hash_key()) {}
  std::size_t operator()(const Uuid& id) const noexcept {
    return static_cast<std::size_t>(id_hash_detail::hash_id(id, key_));
  }

 private:
  HashKey key_;
};

using IdSet = std::unordered_set<Uuid, IdHash>;
template <class V>
using IdMap = std::unordered_map<Uuid, V, IdHash>;

// The members in ascending id order: the one stable view of a set.
std::vector<Uuid> sorted_ids(const IdSet& ids);

}  // namespace rulka
