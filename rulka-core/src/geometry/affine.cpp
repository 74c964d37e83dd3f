/*
 * Places points and directions between local and parent space and builds the matching matrices,
 * whose columns are the images of the three axes plus a translation t. A Transform scales about
 * the pivot along the local axes, rotates about x, then y, then z, and adds the position last. The
 * point, direction and matrix forms share rotate_by, so that order is fixed in one place;
 * parent_to_local_point spells out its reverse and must change along with it.
 */
#include "rulka/core/geometry/affine.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

Vector3 transform_point(const Affine3& m, Vector3 p) { return transform_direction(m, p) + m.t; }

Vector3 transform_direction(const Affine3& m, Vector3 d) { return m.x * d.x + m.y * d.y + m.z * d.z; }

// The product applies b first, then a. The columns of b are directions and take no translation
// from a, while b.t is a point and does.
Affine3 operator*(const Affine3& a, const Affine3& b) {
  return {transform_direction(a, b.x), transform_direction(a, b.y), transform_direction(a, b.z),
          transform_point(a, b.t)};
}

namespace {

// An Euler rotation's sines and cosines, taken once for several vectors.
struct EulerTrig {
  float cx, sx, cy, sy, cz, sz;
};

EulerTrig euler_trig(EulerRotation r) {
  return {std::cos(r.x), std::sin(r.x), std::cos(r.y), std::sin(r.y), std::cos(r.z), std::sin(r.z)};
}

// Each pair of lines turns the result of the pair before, so the order x, y, z is part of the
// meaning of the angles. With all three at 90 degrees, (0, 1, 0) goes to (0, 0, 1), then (1, 0,
// 0), then back to (0, 1, 0).
Vector3 rotate_by(Vector3 v, const EulerTrig& t) {
  const float y1 = t.cx * v.y - t.sx * v.z;
  const float z1 = t.sx * v.y + t.cx * v.z;
  const float x2 = t.cy * v.x + t.sy * z1;
  const float z2 = -t.sy * v.x + t.cy * z1;
  const float x3 = t.cz * x2 - t.sz * y1;
  const float y3 = t.sz * x2 + t.cz * y1;
  return {x3, y3, z2};
}

}  // namespace

Vector3 rotate_euler(Vector3 v, EulerRotation r) { return rotate_by(v, euler_trig(r)); }

Vector3 local_to_parent_point(const Transform& transform, Vector3 pivot, Vector3 p) {
  return ParentPlacement(transform, pivot).point(p);
}

// Takes the sines and cosines here so that point() needs no trigonometry when many points share
// one transform.
ParentPlacement::ParentPlacement(const Transform& transform, Vector3 pivot)
    : scale_(transform.scale), pivot_(pivot), position_(transform.position) {
  const EulerTrig t = euler_trig(transform.rotation);
  cx_ = t.cx;
  sx_ = t.sx;
  cy_ = t.cy;
  sy_ = t.sy;
  cz_ = t.cz;
  sz_ = t.sz;
}

Vector3 ParentPlacement::point(Vector3 p) const {
  // Scaling comes before rotation, so the factors act along the local axes. With pivot (1, 0, 0),
  // scale 2 and no rotation or position, (3, 0, 0) becomes (4, 0, 0) here and (5, 0, 0) once the
  // pivot is added back.
  const Vector3 q = component_product(scale_, p - pivot_);
  return rotate_by(q, {cx_, sx_, cy_, sy_, cz_, sz_}) + pivot_ + position_;
}

Vector3 local_to_parent_direction(const Transform& transform, Vector3 d) {
  return rotate_euler(component_product(transform.scale, d), transform.rotation);
}

// Inverse of local_to_parent_point up to rounding. Every scale component must be non-zero, as the
// last step divides by it.
Vector3 parent_to_local_point(const Transform& transform, Vector3 pivot, Vector3 p) {
  const Vector3 d = p - transform.position - pivot;
  const EulerRotation r = transform.rotation;
  // Rz(-z) first, then Ry(-y), then Rx(-x): each step undoes one of
  // rotate_euler's, in reverse order.
  const float cz = std::cos(-r.z), sz = std::sin(-r.z);
  const float x1 = cz * d.x - sz * d.y;
  const float y1 = sz * d.x + cz * d.y;
  const float cy = std::cos(-r.y), sy = std::sin(-r.y);
  const float x2 = cy * x1 + sy * d.z;
  const float z2 = -sy * x1 + cy * d.z;
  const float cx = std::cos(-r.x), sx = std::sin(-r.x);
  const float y3 = cx * y1 - sx * z2;
  const float z3 = sx * y1 + cx * z2;
  const Vector3 s = transform.scale;
  return Vector3{x2 / s.x, y3 / s.y, z3 / s.z} + pivot;
}

Affine3 local_transform_matrix(const Transform& transform, Vector3 pivot) {
  // local_to_parent_direction of each axis, with each angle's sine and
  // cosine taken once: the same operations, so the same bits.
  const EulerTrig trig = euler_trig(transform.rotation);
  Affine3 m;
  m.x = rotate_by(component_product(transform.scale, {1, 0, 0}), trig);
  m.y = rotate_by(component_product(transform.scale, {0, 1, 0}), trig);
  m.z = rotate_by(component_product(transform.scale, {0, 0, 1}), trig);
  // Chosen so that the pivot itself lands on pivot + position, as it does in
  // ParentPlacement::point.
  m.t = transform.position + pivot - transform_direction(m, pivot);
  return m;
}

Affine3 rotation_from_axis_angle(Vector3 axis, float angle, Vector3 pivot) {
  const Vector3 k = unit_or_zero(axis);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float one_minus_c = 1.0f - c;
  // Column j is R e_j = c e_j + s (k x e_j) + (1 - c) k_j k.
  const auto column = [&](Vector3 e, float k_j) { return e * c + cross(k, e) * s + k * (one_minus_c * k_j); };
  Affine3 m;
  m.x = column({1, 0, 0}, k.x);
  m.y = column({0, 1, 0}, k.y);
  m.z = column({0, 0, 1}, k.z);
  // Keeps the pivot fixed: the linear part moves it to m * pivot, and t makes up the difference.
  m.t = pivot - transform_direction(m, pivot);
  return m;
}

Affine3 scale_along_axis_matrix(Vector3 axis, float factor, Vector3 pivot) {
  const Vector3 a = unit_or_zero(axis);
  // Only the part along the axis changes, by factor - 1 times itself. Factor 3 along x gives f = 2
  // and m.x = (3, 0, 0), with the other columns unchanged.
  const float f = factor - 1.0f;
  Affine3 m;
  m.x = Vector3{1, 0, 0} + a * (f * a.x);
  m.y = Vector3{0, 1, 0} + a * (f * a.y);
  m.z = Vector3{0, 0, 1} + a * (f * a.z);
  m.t = pivot - transform_direction(m, pivot);
  return m;
}

}  // namespace rulka
