#pragma once
// The drawn lathe profile made smooth before it is revolved. The lathe
// builder and the viewport's lathe preview share it, so the preview rings lie
// on the surface that is created.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka {

// Profile points are (radius, height). With two or more points and two or
// more steps: the first point as it is, then `steps` points per span of the
// uniform Catmull-Rom spline through the points (the end points repeated past
// the ends), (m - 1) * steps + 1 points in all, every generated coordinate
// clamped to at least 0 (NaN to 0). Otherwise the points unchanged.
std::vector<Vector2> smooth_lathe_profile(std::span<const Vector2> points, std::uint8_t steps);

}  // namespace rulka
