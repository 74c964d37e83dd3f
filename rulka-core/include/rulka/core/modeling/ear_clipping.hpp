#pragma once
// Ear clipping of a polygon given counter-clockwise in 2-D, shared by hole
// filling, the boolean cut and the SVG solids.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka {

// The triangles as index triples (prev, ear, next), cutting at each step the
// first ear in polygon order; the last three corners form the last triangle
// untested. An ear is a strictly convex corner whose triangle holds no other
// remaining corner, on its border included. Weakly simple polygons work too
// (holes joined to the outline by zero-width slits, whose points occur
// twice): a corner at the same position as one of the triangle's three never
// blocks it, and when no corner is an ear a collinear or repeated corner is
// dropped without a triangle. Empty when neither is left (a self-crossing or
// clockwise outline), for fewer than 3 points, or when the work passes a
// bound of a few thousand point tests per corner (met only by crowds of
// nearly equal points). Tolerances are relative to the side lengths. Ear flags are kept
// and only the two neighbours of a cut ear are re-tested, through a grid of
// the reflex corners, so ordinary polygons take close to linear time.
std::vector<std::array<std::size_t, 3>> ear_clip_polygon(std::span<const Vector2> points);

}  // namespace rulka
