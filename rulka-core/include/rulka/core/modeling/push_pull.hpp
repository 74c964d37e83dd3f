#pragma once
// Push/Pull: selected faces move along their outward normals; the faces
// around them stretch to follow.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Each selected face with 3 or more placed corners and a normal moves its
// corners `distance` along its normal turned away from the mesh centroid.
// A vertex shared by several selected faces moves once, with the first of
// them in face order (directions are not averaged). Only positions change.
// The result holds the pushed faces. Nothing for a zero or non-finite
// distance, an empty set, a mesh without vertices, or no face pushed.
std::optional<MeshEditResult> push_pull_faces(const Mesh& mesh, const IdSet& face_ids, float distance);

}  // namespace rulka
