#pragma once
// inset_polygon_corners writing into a caller's list, for the per-face inset
// that moves the corners of many faces (no list per face).
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

// Appends inset_polygon_corners(corners, amount, mode) to `out`.
void append_inset_polygon_corners(std::span<const Vector3> corners, float amount, std::uint8_t mode,
                                  std::vector<Vector3>& out);

}  // namespace rulka::modeling_detail
