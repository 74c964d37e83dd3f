#pragma once
// Distance from a point to the lines through a closed polygon's sides.
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka::modeling_detail {

// The smallest distance from `point` to the infinite lines through the
// polygon's sides, skipping sides of length 1e-4 or less and NaN distances;
// +infinity when no side counts.
float min_side_line_distance(Vector2 point, std::span<const Vector2> polygon);

}  // namespace rulka::modeling_detail
