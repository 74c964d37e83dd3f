#pragma once
// The operations of the transform gizmo and the transform tools.
#include <cstdint>
#include <optional>
#include <variant>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// Axis indices: 0 X, 1 Y, 2 Z.
struct TransformOperation {
  // Move by distance * direction (the direction is not normalised). With a
  // snap axis 0, 1 or 2, an object's moved pivot is rounded on that world
  // axis to a multiple of max(snap_step, 1e-6); other values do not snap.
  struct MoveAlong {
    std::optional<std::uint64_t> snap_axis;
    Vector3 direction{};
    float distance = 0;
    float snap_step = 0;
    friend constexpr bool operator==(const MoveAlong&, const MoveAlong&) = default;
  };
  struct Translate {
    Vector3 offset{};
    friend constexpr bool operator==(const Translate&, const Translate&) = default;
  };
  // Per world axis, about the operation pivot.
  struct Scale {
    Vector3 factors{1, 1, 1};
    friend constexpr bool operator==(const Scale&, const Scale&) = default;
  };
  // Along one direction, about the operation pivot.
  struct ScaleAlongAxis {
    Vector3 axis{};
    float factor = 1;
    friend constexpr bool operator==(const ScaleAlongAxis&, const ScaleAlongAxis&) = default;
  };
  // Rz Ry Rx of the angles, about the operation pivot.
  struct RotateEuler {
    EulerRotation angles{};
    friend constexpr bool operator==(const RotateEuler&, const RotateEuler&) = default;
  };
  // About `axis` through the operation pivot; axis_index 0, 1 or 2 says the
  // axis is that world axis, any other value a free axis.
  struct RotateAboutAxis {
    std::uint64_t axis_index = 3;
    Vector3 axis{};
    float angle = 0;
    friend constexpr bool operator==(const RotateAboutAxis&, const RotateAboutAxis&) = default;
  };

  std::variant<MoveAlong, Translate, Scale, ScaleAlongAxis, RotateEuler, RotateAboutAxis> kind;
  friend constexpr bool operator==(const TransformOperation&, const TransformOperation&) = default;
};

// The point moved by the operation about `pivot`. Moves never snap here.
Vector3 transform_point_by_operation(Vector3 point, Vector3 pivot, const TransformOperation& operation);

}  // namespace rulka
