#pragma once
// The rounded profile of a bevel between two points around a corner.
#include <cstdint>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The point at fraction t along the fillet from `start` to `end` that bends
// around `corner`: a circular arc tangent to both legs when they are equally
// long (spherical interpolation about the fillet centre, with the radius
// blended between the ends). The straight blend start + (end - start) t
// whenever a step degenerates: a leg of 1e-4 or less, opposite legs, or a
// negligible arc.
Vector3 bevel_arc_point(Vector3 corner, Vector3 start, Vector3 end, float t);

// segments + 1 vertices from `start` to `end` (both kept with their ids), the
// ones between new vertices at bevel_arc_point with t = i / segments; counts
// saturate at 65535 and fewer than 1 segment counts as 1.
std::vector<Vertex> bevel_profile_vertices(const Vertex& start, const Vertex& end, Vector3 corner,
                                           std::uint64_t segments);

}  // namespace rulka
