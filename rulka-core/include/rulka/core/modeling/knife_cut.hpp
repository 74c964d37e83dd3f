#pragma once
// The Knife tool's cut between two points on a face.
#include <optional>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// The mesh with the face split along the segment from `first` to `second`
// (split_face_along_segment), and each new vertex on a cut side also threaded
// into the other faces along that side (UVs interpolated in their own
// coordinates), so a closed surface stays closed. The result holds the two
// new face ids. Nothing when the points are 1e-3 or less apart (squared
// distance at most 1e-6) or the face cannot be cut; the input never changes.
std::optional<MeshEditResult> knife_cut_segment(const Mesh& mesh, const Uuid& face_id, Vector3 first, Vector3 second);

}  // namespace rulka
