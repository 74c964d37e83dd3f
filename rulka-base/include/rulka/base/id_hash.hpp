#pragma once
// Id-keyed hash containers. The hasher is keyed per process (random, or from
// RULKA_HASH_KEY so a test run can be repeated), so iteration order is
// arbitrary: nothing may depend on it, and anything written to a file or
// compared as text is sorted first.
#include <cstdint>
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

struct IdHash {
  std::size_t operator()(const Uuid& id) const noexcept;
};

using IdSet = std::unordered_set<Uuid, IdHash>;
template <class V>
using IdMap = std::unordered_map<Uuid, V, IdHash>;

// The members in ascending id order: the one stable view of a set.
std::vector<Uuid> sorted_ids(const IdSet& ids);

}  // namespace rulka
