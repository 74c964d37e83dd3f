#pragma once
// Packing of islands the caller has found itself (a projection knows its
// face groups, which need not split at coordinate discontinuities).
#include <set>
#include <span>

#include "rulka/core/uv/uv_packing.hpp"

namespace rulka::uv_detail {

// pack_uv_islands from its step of building the island records on: the map
// is already synchronised and `islands` partition (part of) `targets`.
UvPackStatus pack_given_islands(UvMap& map, const Mesh& mesh, const std::set<Uuid>& targets,
                                std::span<const UvIsland> islands, const UvPackOptions& options);

}  // namespace rulka::uv_detail
