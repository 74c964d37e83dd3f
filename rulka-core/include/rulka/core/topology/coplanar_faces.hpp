#pragma once
// Faces lying in the plane of selected faces (Select Coplanar).
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/face_planes.hpp"

namespace rulka {

// faces_on_planes of the selected faces' planes over the whole mesh; empty
// when no selected face gives a plane. Select Coplanar passes 0.001.
IdSet collect_coplanar_faces(const Mesh& mesh, const IdSet& face_ids, float tolerance);

}  // namespace rulka
