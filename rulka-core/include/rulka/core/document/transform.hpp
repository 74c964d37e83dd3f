#pragma once
// An object's placement relative to its parent: nine 32-bit floats.
#include "rulka/base/vector.hpp"

namespace rulka {

// Euler angles in radians about x, y and z.
struct EulerRotation {
  float x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const EulerRotation&, const EulerRotation&) = default;
};

struct Transform {
  Vector3 position{};
  EulerRotation rotation{};
  Vector3 scale{1, 1, 1};
  friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace rulka
