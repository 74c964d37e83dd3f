#pragma once
// Starting meshes of new objects, centred on the origin with Y up: fresh ids
// everywhere, crease 0, no materials or paint, outward windings. Counts are
// clamped, never refused.
#include <cstdint>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// 8 vertices at +-size/2, 12 edges, 6 quads.
Mesh build_box_mesh(float size);
// The 2-unit box every new object and scene node starts with.
Mesh default_box_mesh();
// Radius 1 from y = -1 to 1; segments below 3 act as 3. A multiple of 4 gives
// caps of bent quad grids, any other count plain polygon caps.
Mesh build_cylinder_mesh(std::uint16_t segments);
// Outer radius 1; the tube radius is clamped to [0.08, 0.48].
Mesh build_torus_mesh(std::uint16_t segments, float tube_radius);

}  // namespace rulka
