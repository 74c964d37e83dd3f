/*
 * Lists the non-empty subsets of the enabled symmetry axes by counting through bit masks. With x
 * and z enabled the masks 1 to 3 give {x}, {z}, {x, z}; with none enabled the result is empty.
 */
#include "rulka/core/geometry/axis_combinations.hpp"

namespace rulka {

std::vector<std::uint8_t> masked_axis_indices(std::span<const std::uint8_t> axes, std::uint64_t mask) {
  std::vector<std::uint8_t> result;
  for (std::size_t k = 0; k < axes.size(); ++k) {
    // The modulo keeps the shift below 64, so entries past the 64th reuse the mask bits from the
    // start. An entry of 255 is skipped even when its bit is set.
    if (((mask >> (k % 64)) & 1u) != 0 && axes[k] != 255) result.push_back(axes[k]);
  }
  return result;
}

std::vector<std::vector<std::uint8_t>> enabled_axis_combinations(const SymmetryAxisSet& axes) {
  std::vector<std::uint8_t> listed;
  for (const SymmetryAxis axis : {SymmetryAxis::x, SymmetryAxis::y, SymmetryAxis::z}) {
    if (axes.contains(axis)) listed.push_back(static_cast<std::uint8_t>(axis));
  }
  std::vector<std::vector<std::uint8_t>> result;
  const std::uint64_t masks = std::uint64_t{1} << listed.size();
  for (std::uint64_t mask = 1; mask < masks; ++mask) result.push_back(masked_axis_indices(listed, mask));
  return result;
}

}  // namespace rulka
