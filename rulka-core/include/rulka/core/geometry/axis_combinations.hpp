#pragma once
// The mirrored counterparts under the document's symmetry axes.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/document/project_model.hpp"

namespace rulka {

// The bytes at positions k whose bit (k mod 64) is set in `mask`, skipping
// the byte 255; order kept.
std::vector<std::uint8_t> masked_axis_indices(std::span<const std::uint8_t> axes, std::uint64_t mask);

// Every non-empty combination of the enabled axes (0 X, 1 Y, 2 Z): the axes
// listed X, Y, Z, then one combination per mask 1 .. 2^k - 1. With X and Z:
// [X], [Z], [X, Z]. Negating the listed coordinates of a position reaches
// its mirror image.
std::vector<std::vector<std::uint8_t>> enabled_axis_combinations(const SymmetryAxisSet& axes);

}  // namespace rulka
