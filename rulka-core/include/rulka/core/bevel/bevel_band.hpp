#pragma once
// The bevel band: a set of edges chamfered in one pass. Each edge becomes a
// band of quads between trim lines cut into the faces on both sides (a strip
// for an edge on the mesh border); faces around the band ends take the trim
// points into their outlines, and the holes left at band ends are capped.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// The chamfered mesh (same mesh id, edges regenerated, windings made
// consistent) with the ids of every strip, band quad and cap it made, or
// nothing: a bad amount, no edges, an edge that is a side of no face or of
// more than two, a trim point that cannot be made, or a face that has no
// normal any more. Segments are taken as 1 to 8.
std::optional<BevelResult> build_bevel_band(const Mesh& mesh, const EdgeKeySet& selected, float amount,
                                            std::uint8_t segments);

// n points on the circle of centre (0.5, 0.5) and radius 0.5, counter-
// clockwise from (1, 0.5).
std::vector<Vector2> circle_uv_points(std::size_t n);

}  // namespace rulka
