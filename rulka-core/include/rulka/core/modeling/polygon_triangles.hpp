#pragma once
// The triangles that draw and export a polygon: each covers it once, wound
// as the polygon. A face is stored as a corner cycle, and the fan from its
// first corner is how most faces are written; a cut face that is not convex
// there (a bite taken out of it) would lay fan triangles outside it, turned
// against it, over its neighbours' ground.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka {

// Exactly n - 2 corner index triples for a polygon of n >= 3 corners, into
// `out` (cleared first): the fan from the first corner when every one of
// its triangles faces the polygon's normal with area, else the fan from the
// first corner whose fan does, else the same allowing triangles of no area
// (corners on a straight side), else the polygon ear-clipped in its plane,
// else (a self-crossing polygon, or one without a normal) the plain fan.
// Empty for fewer than 3 corners.
void polygon_triangles(std::span<const Vector3> corners, std::vector<std::array<std::uint32_t, 3>>& out);

}  // namespace rulka
