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

// The triangle's unit normal, or (0, 0, 0) for a truly degenerate triangle:
// one whose cross product is not finite, or no longer than the rounding of
// the 64-bit products could make it (1e-12 of its two sides' product, the
// sine of an angle far below anything a float mesh can hold). Unit length
// whatever the triangle's size: a part 2 mm across in a millimetre project
// has normals as long as any other.
inline Vector3 unit_triangle_normal(Vector3 a, Vector3 b, Vector3 c) {
  const WideVector wa = widen(a);
  const WideVector e1 = widen(b) - wa, e2 = widen(c) - wa;
  const WideVector n = cross(e1, e2);
  const double length = length_of(n);
  if (!std::isfinite(length) || !(length > 1e-12 * length_of(e1) * length_of(e2))) return {};
  return {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
}

}  // namespace rulka::format::detail
