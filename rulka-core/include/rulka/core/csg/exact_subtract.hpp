#pragma once
// Subtraction with exact predicates, for the cuts the ring method cannot
// represent (a cutter crossing several faces, a non-convex cross-section, a
// cutter over an edge or a corner). Both meshes are triangulated and
// corefined; the difference's triangles are joined back, per face they came
// from, into simple polygons. Where the cutter plainly crosses the target
// (no piece of one lying in the other's surface), only the target's faces
// around the cutter are corefined and the rest stay as they are; otherwise
// the whole target is.
//
// Needs: both meshes closed, every face with distinct corners that name
// vertices, no self-intersection (of the target, only near the cutter is
// looked at when the local cut succeeds), no degenerate triangle, and each
// bounding a volume with its faces wound outward. Anything else is refused:
// `changed` clear and `mesh` an unchanged copy of the target.
//
// Intersection points are exact inside the corefinement and rounded to
// 32-bit floats after it; points that round to one position become one
// vertex, and a face whose convex pieces would be too small to have a normal
// stays whole, so no face has two corners at one place or no area.
//
// Vertices lying inside another face's side (T-junctions, such as the ring
// method's grid fill leaves) are first threaded into that side, however
// many there are, so such a mesh counts as closed and its result is closed.
//
// Gives: target faces the cut never touched (they rejoin to exactly their
// own corner cycle) keep their records: id, corners, material, UVs, paint;
// one that only gained T-junction vertices keeps its record with those as
// corners (UVs interpolated along the side);
// vertices of the target keep their ids, and edges between kept vertices
// their ids and creases. Every other face is new: pieces of a target face
// take that face's material, its UV layout interpolated at their corners
// and its paint resampled; pieces of a cutter face, wound inward as walls of
// the cavity, take the cutter face's appearance the same way. `added` holds
// the new faces, `removed` the target faces that did not survive whole.
// A difference equal to the target (a cutter outside it or touching it only
// on its surface) leaves `changed` clear.
#include <cstdint>
#include <optional>

#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

SubtractionResult exact_subtract_mesh(const Mesh& target, const Mesh& cutter);

// For a pair that subtract_mesh refused: the cutter's fault first, then the
// target's; for a pair of sound solids, the cause the subtraction found
// (`found`, its result's `refusal`), and without one a miss. A face with a
// repeated or missing corner, or one that cannot be split into triangles,
// leaves the surface open.
SubtractionRefusal explain_subtraction_refusal(const Mesh& target, const Mesh& cutter,
                                               std::optional<SubtractionRefusal> found = std::nullopt);

}  // namespace rulka
