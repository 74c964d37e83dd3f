#pragma once
// Face winding repair.
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Makes windings agree across shared edges within each connected piece and
// turns a piece over when it faces inward (signed volume for a closed piece,
// else the faces' offset from the mean vertex position). A reversed face has
// its corners and UVs reversed together; edges are regenerated when anything
// changed. Returns the ids of the reversed faces.
IdSet orient_face_winding(Mesh& mesh);

}  // namespace rulka
