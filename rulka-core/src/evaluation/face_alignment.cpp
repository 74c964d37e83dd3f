/*
 * Finds the rotation that turns one direction onto another, as an axis with its cosine and sine.
 */
#include "rulka/core/evaluation/face_alignment.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

constexpr float kDegenerate = 1e-6f;  // squared length of a direction that counts as absent

}  // namespace

std::optional<FaceAlignmentRotation> face_alignment_rotation(Vector3 from, Vector3 to, Vector3 fallback_axis) {
  const Vector3 u = unit_or_zero(from);
  if (fused_length_squared(u) <= kDegenerate) return std::nullopt;
  const Vector3 v = unit_or_zero(to);
  if (fused_length_squared(v) <= kDegenerate) return std::nullopt;
  const float c = std::clamp(dot(u, v), -1.0f, 1.0f);
  const Vector3 w = cross(u, v);
  if (fused_length_squared(w) > kDegenerate) {
    // The axis already gives the sense of the turn, so the sine is the positive root: cosine 0.6
    // gives 0.8.
    return FaceAlignmentRotation{unit_or_zero(w), c, std::sqrt(std::max(1.0f - c * c, 0.0f))};
  }
  if (c >= 0.0f) return FaceAlignmentRotation{unit_or_zero(fallback_axis), 1.0f, 0.0f};
  // Opposite directions need a half turn about an axis square to `u`; a fallback parallel to `u`
  // leaves none, hence no result.
  const Vector3 axis = unit_or_zero(fallback_axis - u * dot(u, fallback_axis));
  if (fused_length_squared(axis) <= kDegenerate) return std::nullopt;
  return FaceAlignmentRotation{axis, -1.0f, 0.0f};
}

}  // namespace rulka
