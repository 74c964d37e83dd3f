#pragma once
// Orthonormal frames and summed directions. A direction counts as degenerate
// when its squared length is at most 1e-6.
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

// Three unit axes in the order X, Y, Z.
struct Axes3 {
  Vector3 x{1, 0, 0};
  Vector3 y{0, 1, 0};
  Vector3 z{0, 0, 1};
  friend constexpr bool operator==(const Axes3&, const Axes3&) = default;
};

// Each vector normalised with unit_or_zero; nothing when one degenerates.
std::optional<Axes3> unit_axes(Vector3 x, Vector3 y, Vector3 z);

// Z along `second`, X the part of `first` perpendicular to Z, Y = Z x X
// (right-handed). Nothing when either direction or that part degenerates.
std::optional<Axes3> orthonormal_frame_from_axes(Vector3 first, Vector3 second);

// The normalised sum of the vectors (summed in order); with a hint, made
// perpendicular to it. When that degenerates, a direction perpendicular to
// the hint (or to +Z without one): unit(v x aux) with aux = Y when |v.y| <
// 0.9, else X. So a zero sum without hint gives (-1, 0, 0).
Vector3 normalized_sum_direction(std::span<const Vector3> vectors, const std::optional<Vector3>& hint);

}  // namespace rulka
