#pragma once
// Inset: selected faces are replaced by smaller copies lying inside them,
// joined to the old outline by a ring of quads.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Per-face mode (region false, or a single id in the set): every selected
// face is inset on its own by `amount` clamped to its polygon_inset_limit;
// the inner face keeps the face's material, UV list and paint grid, the ring
// quads get its material and the default quad UVs. A face that cannot be
// inset without a flipped or degenerate inner face or ring quad is left as
// it is.
//
// Region mode: each side-connected group of selected faces is inset as one
// piece (inset_region); inner faces take face_corner_uvs, the ring runs
// along the group's outer boundary, windings are made consistent and the
// result must pass validate_mesh. One group that cannot be inset fails the
// whole call.
//
// The mesh keeps its id and all source vertices, followed by the new ones;
// untouched faces keep their order, followed by the new faces; surviving
// edges keep their ids and creases. The result holds the inner face ids.
// Nothing when the amount is not a finite positive number, the set is empty
// or nothing could be inset.
std::optional<MeshEditResult> inset_faces(const Mesh& mesh, const IdSet& face_ids, float amount, bool region);

}  // namespace rulka
