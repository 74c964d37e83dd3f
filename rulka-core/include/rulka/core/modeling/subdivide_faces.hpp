#pragma once
// Linear subdivision of selected faces: one quad per corner around a new
// centre vertex, with the edge midpoints threaded into neighbouring faces so
// no T-junction appears. Vertices do not move.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Each selected face with 3 or more positioned corners becomes n quads
// (corner i, midpoint of side i, centre, midpoint of side i - 1) in its
// place, with UVs interpolated from face_corner_uvs, the face's material and
// the part of its paint grid each quad covers. Every other face gets the new
// midpoints of its sides inserted and face_corner_uvs. Vertices: the source
// ones, then the midpoints (in the order they are made), then the centres in
// face order. Unsplit edges keep their ids and creases; split ones are
// replaced by new halves with crease 0. The result holds the new quads.
// Nothing when no face could be split.
std::optional<MeshEditResult> subdivide_faces(const Mesh& mesh, const IdSet& face_ids);

// The mesh of subdivide_faces with every face of the mesh selected, for a
// caller that needs no list of the new quads (on a large mesh, building that
// set and the set of every face id cost a fifth of the edit).
std::optional<Mesh> subdivide_all_faces(const Mesh& mesh);

}  // namespace rulka
