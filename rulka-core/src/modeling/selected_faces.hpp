#pragma once
// Picking the selected faces out of a mesh and splitting them into
// side-connected regions, without copying their appearance.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

// The mesh's faces whose id is in the set, in mesh order.
std::vector<const Face*> faces_in_set(std::span<const Face> faces, const IdSet& ids);

// The listed faces grouped into side-connected regions, each region's faces
// in list order; regions in the order of their first face.
std::vector<std::vector<const Face*>> split_into_regions(std::span<const Face* const> faces);

// The regions as id sets, in the same order.
std::vector<IdSet> region_id_sets(std::span<const Face* const> faces);

}  // namespace rulka::modeling_detail
