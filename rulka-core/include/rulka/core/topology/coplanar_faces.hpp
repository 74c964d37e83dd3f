#pragma once
// Faces lying in the plane of selected faces (Select Coplanar).
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/face_planes.hpp"

namespace rulka {

// The planes (unit normal, first corner) of the faces, in face order, whose id
// is in the set and whose corners all have positions and a normal.
std::vector<FacePlane> selected_face_planes(std::span<const Face> faces, const IdSet& face_ids,
                                            const IdMap<Vector3>& positions);

// Inserts each face (in order) lying on one of the planes: its normal n
// exists with | |n . plane normal| - 1 | < 0.01 (either way round), and
// every corner is within `tolerance` of the plane.
void faces_on_planes(std::span<const Face> faces, const IdMap<Vector3>& positions, std::span<const FacePlane> planes,
                     float tolerance, IdSet& result);

// faces_on_planes of the selected faces' planes over the whole mesh; empty
// when no selected face gives a plane. Select Coplanar passes 0.001.
IdSet collect_coplanar_faces(const Mesh& mesh, const IdSet& face_ids, float tolerance);

}  // namespace rulka
