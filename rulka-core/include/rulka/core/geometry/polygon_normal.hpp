#pragma once
// Unit normal of a polygon given by its corner positions.
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

// v divided by its length, or zero when the length is at most the float
// epsilon.
Vector3 unit_or_zero(Vector3 v);

// Newell's normal (right-hand rule over the corner order); when that is
// degenerate (|N|^2 <= 1e-12), the first fan triangle from corner 0 that is
// not. Nothing for fewer than 3 corners or a fully degenerate polygon.
std::optional<Vector3> polygon_unit_normal(std::span<const Vector3> corners);

}  // namespace rulka
