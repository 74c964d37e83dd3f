#pragma once
// Whole-mesh copies with fresh ids, and reversed corner lists of copies.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The same shape, topology, UVs, materials, paint and creases, in the same
// order, with every id fresh (the mesh's too). A corner or edge end naming
// no vertex is dropped.
Mesh clone_mesh_with_new_ids(const Mesh& mesh);

// The corners from last to first, each through `id_map`; nothing when one
// has no mapping.
std::optional<std::vector<Uuid>> reversed_remapped_corners(std::span<const Uuid> corners, const IdMap<Uuid>& id_map);

}  // namespace rulka
