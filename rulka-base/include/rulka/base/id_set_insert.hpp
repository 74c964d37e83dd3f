#pragma once
// Filling an id set from a list in one call.
#include <span>

#include "rulka/base/id_hash.hpp"

namespace rulka {

// Adds the ids to the set, sized for them once. A large list goes in by
// neighbouring buckets: inserted in list order, nearly every id would miss
// the cache at its bucket and at the nodes it passes. The members are those
// of inserting one by one; only the set's own iteration order differs.
void insert_ids(IdSet& set, std::span<const Uuid> ids);

}  // namespace rulka
