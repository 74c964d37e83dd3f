#pragma once
// Making face windings consistent (the Recalculate Normals command).
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct NormalRecalculationResult {
  Mesh mesh;
  IdSet reversed_face_ids;
};

// The faces that orient_face_winding reverses on the whole mesh, reversed
// (corners and UVs together) in a copy, edges regenerated. With `face_ids`,
// only those of them in the set: faces outside keep their winding. Nothing
// when the mesh has no vertices or faces, the set is given and empty, or no
// face needs reversing.
std::optional<NormalRecalculationResult> recalculate_mesh_normals(const Mesh& mesh, const IdSet* face_ids = nullptr);

}  // namespace rulka
