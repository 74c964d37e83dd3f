#pragma once
// Newell's normal with a length cut-off and no fallback.
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

// Newell's sum over the closed outline divided by its length; nothing for
// fewer than 3 points or a sum of length 1e-6 or less. Unlike
// polygon_unit_normal it never falls back to a fan triangle: the UV code
// and the seam steps treat a near-degenerate face as having no normal.
std::optional<Vector3> compute_newell_normal(std::span<const Vector3> points);

}  // namespace rulka
