#pragma once
// Cutting one face in two along a straight segment, and the face builder the
// cut shares with the connect tool.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A corner of a face being built: a vertex id and its position.
struct CornerEntry {
  Uuid id;
  Vector3 position{};
};

// A face (fresh id, no UVs, material or paint) over the entries in order,
// after dropping an entry that repeats the one kept before it and then a last
// entry repeating the first; its corners are reversed when their
// polygon_unit_normal points against `reference_normal`. Nothing for fewer
// than 3 kept corners, a vertex kept twice, or no normal.
std::optional<Face> face_from_corner_ring(std::span<const CornerEntry> entries, Vector3 reference_normal);

// face_from_corner_ring over the ids, oriented by the normal of the ids that
// have positions. Nothing when that normal is missing or any id has no
// position.
std::optional<Face> build_oriented_face(const IdMap<Vector3>& positions, std::span<const Uuid> ids);

// Cuts the face with this id (the first in list order) along the segment
// from `a` to `b`, both taken into the face's plane. The segment must cross
// exactly two different sides; a crossing within 0.001 of a corner (as a
// fraction of its side) uses that corner, elsewhere a new vertex is made on
// the side, with the UV between the side's corner UVs (face_corner_uvs). The
// face is replaced by two faces in its winding, with its material, their
// corners' UVs and its paint resampled onto each; they go at the end of the
// face list, new vertices at the end of the vertex list, and the edges are
// regenerated (the halves of a cut side keep its crease). Returns the two new
// face ids, or an empty set with the mesh untouched.
//
// Only the cut face changes: a neighbour across a cut side does not get the
// new vertex (see knife_cut_segment for a cut that keeps the surface closed).
IdSet split_face_along_segment(Mesh& mesh, const Uuid& face_id, Vector3 a, Vector3 b);

}  // namespace rulka
