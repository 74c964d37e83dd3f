#pragma once
// inset_polygon_corners writing into a caller's list, for the per-face inset
// that moves the corners of many faces (no list per face).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

// polygon_inset_limit of corners whose polygon_unit_normal is `normal`.
std::optional<float> polygon_inset_limit_along(std::span<const Vector3> corners, Vector3 normal);

// append_inset_polygon_corners of corners whose polygon_unit_normal is
// `normal`.
void append_inset_polygon_corners_along(std::span<const Vector3> corners, Vector3 normal, float amount,
                                        std::uint8_t mode, std::vector<Vector3>& out);

// Appends inset_polygon_corners(corners, amount, mode) to `out`.
void append_inset_polygon_corners(std::span<const Vector3> corners, float amount, std::uint8_t mode,
                                  std::vector<Vector3>& out);

}  // namespace rulka::modeling_detail
