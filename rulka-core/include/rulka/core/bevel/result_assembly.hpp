#pragma once
// Finishing a bevel run: the candidate mesh from the kept faces and the new
// geometry (welded, and with repair oriented, hole-filled and checked), and
// the fan that closes a ring of corner points.
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// The kept faces followed by the geometry's faces over the vertices they use
// (used input vertices first, in input order), welded within 1e-4. Without
// `repair` only the edges are regenerated; with it the windings are oriented,
// holes of a formerly closed mesh (`input_closed`) filled and the candidate
// checked. The result faces are the surviving new faces plus the fill faces.
// Nothing when the run made no face, or the repaired candidate fails.
std::optional<BevelResult> assemble_bevel_result(const Mesh& input, BevelGeometry geometry,
                                                 std::vector<Face> kept_faces, bool input_closed, bool repair);

// A hub at the mean of the ring and a triangle (hub, a, b) per ring side
// whose area is above 1e-6, each facing away from the centroid. Rings of
// fewer than 3 ids add nothing. Every id must have a position.
void fan_cap_loop(BevelGeometry& geometry, std::span<const Uuid> ring, const std::optional<Uuid>& material);

// The ids ordered by angle around `centre` in the plane of the largest cross
// product of their offsets; nothing for 2 or fewer points or points all in
// line with the centre.
std::optional<std::vector<Uuid>> order_points_around_centre(std::span<const Vertex> points, Vector3 centre);

}  // namespace rulka
