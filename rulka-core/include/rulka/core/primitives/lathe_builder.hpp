#pragma once
// Solids of revolution about the Y axis from the lathe tool's profile.
#include <cstdint>
#include <expected>
#include <span>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/primitives/segment_limit.hpp"

namespace rulka {

// The profile (radius, height) is smoothed with `profile_subdivisions` steps
// per span, then each point becomes a ring of max(segments, 3) vertices at
// angle (k / n) of the full turn from +X towards +Z, or one vertex when its
// radius is at most 1e-4. Consecutive rings are joined by quads, or by a fan
// of triangles where one of them sits on the axis (two axis points in a row
// make nothing). The bottom cap closes the first profile point and the top
// cap the last one, whatever their heights, when they are off the axis.
// Quads take the square corner coordinates, triangles and caps the circle
// layout; fresh ids everywhere, crease 0.
//
// The result faces outward whichever way the profile was drawn: windings are
// consistent across the mesh and each connected piece is turned so that it
// encloses a positive volume, or, when open, faces away from its vertices'
// centre. Fewer than 2 profile points give an empty mesh. Refused above
// kMaxSegmentCount.
std::expected<Mesh, MeshBuildError> build_lathe_mesh(std::span<const Vector2> profile, std::uint32_t segments,
                                                     std::uint8_t profile_subdivisions, bool bottom_cap, bool top_cap);

}  // namespace rulka
