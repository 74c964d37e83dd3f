#pragma once
// Chaining directed sides into one vertex loop.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka {

// The vertex loop that all the pairs form together, starting with the two
// ids of the first pair, without repeating the first id at the end. From the
// last id so far, the chain continues through the first unused pair (in list
// order) holding that id at either end. Nothing for an empty list, an open
// chain, an id other than the first coming back, pairs left over after the
// loop closes, or fewer than 3 vertices. Linear in the number of pairs.
std::optional<std::vector<Uuid>> chain_edge_pairs_into_loop(std::span<const std::pair<Uuid, Uuid>> pairs);

}  // namespace rulka
