#pragma once
// The rotation that turns one direction onto another, for Align to Face.
#include <optional>

#include "rulka/base/vector.hpp"

namespace rulka {

// Rotating `from` about `axis` by the angle with this cosine and sine (right
// hand rule) gives `to`. The sine is never negative.
struct FaceAlignmentRotation {
  Vector3 axis{};  // unit length, or zero when the fallback axis is zero
  float cosine = 1;
  float sine = 0;
  friend bool operator==(const FaceAlignmentRotation&, const FaceAlignmentRotation&) = default;
};

// Both directions are normalised first (nothing when either is degenerate).
// For parallel directions the fallback axis is used: no turn about it when
// they agree; a half turn about its part perpendicular to `from` when they
// are opposite (nothing when that part vanishes).
std::optional<FaceAlignmentRotation> face_alignment_rotation(Vector3 from, Vector3 to, Vector3 fallback_axis);

}  // namespace rulka
