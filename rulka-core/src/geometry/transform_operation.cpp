/*
 * Applies one transform operation to a point by visiting the operation's variant. Moves ignore the
 * pivot; scales and rotations act on the offset from the pivot and then add the pivot back.
 */
#include "rulka/core/geometry/transform_operation.hpp"

#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

Vector3 transform_point_by_operation(Vector3 point, Vector3 pivot, const TransformOperation& operation) {
  using Op = TransformOperation;
  struct Visitor {
    Vector3 p;
    Vector3 c;
    Vector3 operator()(const Op::MoveAlong& op) const { return p + op.direction * op.distance; }
    Vector3 operator()(const Op::Translate& op) const { return p + op.offset; }
    Vector3 operator()(const Op::Scale& op) const { return c + component_product(op.factors, p - c); }
    Vector3 operator()(const Op::ScaleAlongAxis& op) const {
      // A zero axis stays zero, which makes r zero and returns the point unscaled, up to rounding.
      const Vector3 a = unit_or_zero(op.axis);
      const Vector3 m = p - c;
      const Vector3 r = a * fused_dot(m, a);
      // Only the part along the axis is scaled: offset (3, 4, 0) with axis (0, 1, 0) and factor 2
      // becomes (3, 8, 0).
      return c + (m - r) + r * op.factor;
    }
    Vector3 operator()(const Op::RotateEuler& op) const { return c + rotate_euler(p - c, op.angles); }
    Vector3 operator()(const Op::RotateAboutAxis& op) const {
      const Affine3 r = rotation_from_axis_angle(op.axis, op.angle, c);
      return c + transform_direction(r, p - c);
    }
  };
  return std::visit(Visitor{point, pivot}, operation.kind);
}

}  // namespace rulka
