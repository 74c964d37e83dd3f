#pragma once
// Extrude in face mode: selected faces lift off along their outward normals
// and are joined to the outline they leave by walls of quads.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Region mode (per_face false): each side-connected group of selected faces
// moves as one piece; a vertex's copy moves `distance` along the normalised
// sum of the outward normals of the group's faces at it, and walls are built
// on the group's outer boundary. A vertex whose sum cancels gets no copy and
// the group's faces at it stay in place; walls then also close the sides
// between those faces and their extruded neighbours, so a closed surface
// stays closed. When no group face can move, or per_face is true, every
// selected face is lifted on its own with its own corner copies and a wall
// on every side.
//
// Caps keep the face's material, UV list and paint grid; walls get the face's
// material, the default quad UVs and no paint. The mesh keeps its id, all
// source vertices (some may end up unused) followed by the copies, and the
// unextruded faces followed by each face's cap and walls; surviving edges
// keep their ids and creases. The result holds the cap ids. Nothing when the
// distance is zero or not finite, the set names no face, the mesh has no
// vertices, or no cap can be made.
std::optional<MeshEditResult> extrude_faces(const Mesh& mesh, const IdSet& face_ids, float distance, bool per_face);

}  // namespace rulka
