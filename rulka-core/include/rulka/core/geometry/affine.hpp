#pragma once
// Affine maps of 32-bit floats and the placement of an object in its
// parent's space.
//
// Notation: points and directions are column vectors, a matrix multiplies
// them from the left, and A * B applies B first. An object with pivot c,
// position t, Euler rotation (rx, ry, rz) and scale s maps a local point p to
//   p' = R (s * (p - c)) + c + t,   R = Rz(rz) Ry(ry) Rx(rx)
// where * between vectors is the component-wise product: subtract the pivot,
// scale, rotate about X, then Y, then Z (fixed axes, right-handed), add the
// pivot back, then the position.
#include "rulka/base/vector.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// Twelve floats, column by column: the images of the X, Y and Z axes, then
// the translation. Maps p to p.x X + p.y Y + p.z Z + T.
struct Affine3 {
  Vector3 x{1, 0, 0};
  Vector3 y{0, 1, 0};
  Vector3 z{0, 0, 1};
  Vector3 t{};
  friend constexpr bool operator==(const Affine3&, const Affine3&) = default;
};

Vector3 transform_point(const Affine3& m, Vector3 p);
// The 3x3 part only.
Vector3 transform_direction(const Affine3& m, Vector3 d);
// a * b: b first, then a.
Affine3 operator*(const Affine3& a, const Affine3& b);

// a * b component by component.
constexpr Vector3 component_product(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Rz(r.z) Ry(r.y) Rx(r.x) v, each step as the rotation table writes it.
Vector3 rotate_euler(Vector3 v, EulerRotation r);

// The object's own placement of a local point in its parent's space.
Vector3 local_to_parent_point(const Transform& transform, Vector3 pivot, Vector3 p);

// local_to_parent_point of many points with one transform: the rotation's
// sines and cosines are taken once, and each point comes out the same.
class ParentPlacement {
 public:
  ParentPlacement(const Transform& transform, Vector3 pivot);
  Vector3 point(Vector3 p) const;

 private:
  Vector3 scale_;
  Vector3 pivot_;
  Vector3 position_;
  float cx_, sx_, cy_, sy_, cz_, sz_;
};
// Scale, then rotation: the placement of a direction (no pivot, no position).
Vector3 local_to_parent_direction(const Transform& transform, Vector3 d);
// The exact reverse steps: d = p - position - pivot, rotate by -z, -y, -x in
// that order, divide by the scale, add the pivot. A zero scale component
// gives an infinite or NaN coordinate; callers check.
Vector3 parent_to_local_point(const Transform& transform, Vector3 pivot, Vector3 p);

// The placement as a matrix: 3x3 part R diag(s), translation t + c - R diag(s) c.
Affine3 local_transform_matrix(const Transform& transform, Vector3 pivot);

// Rotation by `angle` about `axis` (normalised with unit_or_zero) through
// `pivot`: R = cos I + sin [k]x + (1 - cos) k k^T, translation pivot - R pivot.
// A zero axis leaves R = cos I.
Affine3 rotation_from_axis_angle(Vector3 axis, float angle, Vector3 pivot);

// Scaling by `factor` along `axis` (normalised with unit_or_zero) about
// `pivot`: I + (factor - 1) a a^T, conjugated by the translation to the pivot.
Affine3 scale_along_axis_matrix(Vector3 axis, float factor, Vector3 pivot);

}  // namespace rulka
