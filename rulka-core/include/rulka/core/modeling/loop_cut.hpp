#pragma once
// Cutting rings of quads across with one or two new edge loops.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Walks from every given two-vertex edge across the strip of quads it lies
// on, in both directions, until a border, a face that is not a quad, or the
// ring closing on itself, and cuts every quad of the strip across, from the
// side it was entered by to the opposite side. The cut crosses each entered
// side at `position` (clamped to [0.05, 0.95]) measured from the rail of
// the seed edge's first vertex; with `mirror` a second cut crosses at
// 1 - position (one cut when the two are within 1e-4).
//
// Every quad of a ring is cut; the new vertices on a side are made once and
// shared by the faces on both sides of it, so no positional weld runs and no
// other vertex of the mesh (another shell, a UV seam) is ever joined. A face
// the ring stops at (a triangle, an n-gon, a quad already cut by another
// ring) takes the new vertices of its cut sides as corners, so the surface
// keeps no T-junction. A ring that comes back onto itself turned over (a
// half twist) is refused unless the cuts are symmetric (mirror).
//
// Returns the new mesh (same id) and the ids of every face the cut made, or
// nothing for a non-finite position, no usable edge, or no quad to cut.
std::optional<MeshEditResult> loop_cut(const Mesh& mesh, const IdSet& edge_ids, float position, bool mirror);

// The edges between two of the given quads (a side that two of them share
// and that is an edge of the mesh): for a selected strip, the rungs across
// it, so the cut runs lengthwise through the strip. May be empty.
IdSet faces_to_loop_cut_edges(const Mesh& mesh, const IdSet& face_ids);

// True when some given two-vertex edge is a side of a quad: a seed that
// loop_cut can walk from.
bool loop_cut_has_seed(const Mesh& mesh, const IdSet& edge_ids);

}  // namespace rulka
