#pragma once
// Sphere and capsule primitives as quad spheres: the six faces of a cube cut
// into an n x n grid, every grid point pushed onto the sphere, shared cube
// edges and corners shared as vertices. Closed, quads only, wound outward.
#include <cstdint>
#include <expected>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/primitives/segment_limit.hpp"

namespace rulka {

// n = (max(segments, 8) + 1) / 3 cells along each cube edge: 6n^2 + 2
// vertices, 12n^2 edges, 6n^2 quads with the square corner coordinates and
// fresh ids. The sphere has radius 1 about the origin; the capsule is that
// sphere at radius 0.5 with the half at y >= 0 raised by 0.5 and the rest
// lowered by 0.5, so it spans y in [-1, 1]. Refused above kMaxSegmentCount.
std::expected<Mesh, MeshBuildError> build_sphere_mesh(std::uint32_t segments, bool capsule);

}  // namespace rulka
