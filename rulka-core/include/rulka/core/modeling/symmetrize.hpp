#pragma once
// Keeping one half of a mesh and replacing the other by its mirror image.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A creased edge as its two end positions, for finding its crease again on
// edges that are rebuilt along it.
struct CreasedSegment {
  Vector3 start{};
  Vector3 end{};
  float crease = 0;
  friend bool operator==(const CreasedSegment&, const CreasedSegment&) = default;
};

// Raises the crease of every two-ended, placed edge whose two ends both lie
// within `tolerance` of a segment (squared distance to its nearest point at
// most tolerance squared) to that segment's crease when higher; NaN creases
// of segments are ignored. Segments are looked up through a hash grid, so
// the cost is about linear in edges plus segments.
void restore_segment_creases(Mesh& mesh, std::span<const CreasedSegment> segments, float tolerance);

// Keeps the side of the plane through the origin square to `axis` (0 X,
// 1 Y, 2 Z) where the coordinate is positive (`keep_positive`) or negative,
// with the band up to `tolerance` beyond the plane counting as kept, and
// mirrors it across the plane. Faces crossing the plane are cut along it
// (cut points exactly on the plane, UVs interpolated along the cut sides);
// kept corners within the tolerance of the plane are snapped onto it. Kept
// faces keep their ids, materials and paint; vertex and edge ids are new;
// creases return on edges along creased input edges. The mesh keeps its id.
// Nothing when the mesh has no vertices or faces, or no face keeps a proper
// polygon on the kept side.
std::optional<Mesh> symmetrize_mesh(const Mesh& mesh, std::uint8_t axis, bool keep_positive, float tolerance);

}  // namespace rulka
