#pragma once
// Face winding repair.
#include <cstddef>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Makes windings agree across shared edges within each connected piece and
// turns a piece over when it faces inward (signed volume for a closed piece,
// else the faces' offset from the mean vertex position). A reversed face has
// its corners and UVs reversed together; edges are regenerated when anything
// changed. Returns the ids of the reversed faces.
IdSet orient_face_winding(Mesh& mesh);
// The same repair for callers that keep only the mesh: no id set is built
// (on a large mesh half the faces may turn). Returns how many faces turned.
std::size_t orient_face_winding_in_place(Mesh& mesh);

}  // namespace rulka
