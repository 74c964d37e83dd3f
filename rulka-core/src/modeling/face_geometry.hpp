#pragma once
// Per-face geometry shared by the editing algorithms, on positions the
// caller has already resolved.
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka::modeling_detail {

// The mean of the corners (the origin for none).
Vector3 corner_mean(std::span<const Vector3> corners);

// The polygon's unit normal turned away from `centroid` (kept when the dot
// product is exactly 0); nothing for a degenerate polygon.
std::optional<Vector3> outward_normal_of_corners(std::span<const Vector3> corners, Vector3 centroid);

}  // namespace rulka::modeling_detail
