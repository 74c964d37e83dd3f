#pragma once
// 64-bit vectors for the export's geometric tests and normals: float
// positions far from the origin or in metres of a millimetre model lose
// nothing when their differences and products are taken in doubles.
#include <cmath>

#include "rulka/base/vector.hpp"

namespace rulka::format::detail {

struct WideVector {
  double x = 0, y = 0, z = 0;
};

inline WideVector widen(Vector3 v) { return {v.x, v.y, v.z}; }
inline WideVector operator-(WideVector a, WideVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline WideVector operator+(WideVector a, WideVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline WideVector operator*(WideVector a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(WideVector a, WideVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline WideVector cross(WideVector a, WideVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length_of(WideVector a) { return std::sqrt(dot(a, a)); }

// Twice the area vector of the triangle (a, b, c), in 64 bits.
inline WideVector wide_triangle_cross(Vector3 a, Vector3 b, Vector3 c) {
  const WideVector wa = widen(a);
  return cross(widen(b) - wa, widen(c) - wa);
}

// The triangle's unit normal, or (0, 0, 0) when its cross product is no
// longer than `min_length` (or not finite). Unit length whatever the
// triangle's size: the scale of the units never shortens it.
inline Vector3 unit_triangle_normal(Vector3 a, Vector3 b, Vector3 c, double min_length = 0) {
  const WideVector n = wide_triangle_cross(a, b, c);
  const double length = length_of(n);
  if (!(length > min_length) || !std::isfinite(length)) return {};
  return {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
}

}  // namespace rulka::format::detail
