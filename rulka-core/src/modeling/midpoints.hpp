#pragma once
// Edge midpoints are formed in double precision and rounded, so both faces
// along an edge, and its UVs, agree on the same point.
#include "rulka/base/vector.hpp"

namespace rulka::modeling_detail {

inline float middle_of(float a, float b) {
  return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
}
inline Vector3 middle_of(Vector3 a, Vector3 b) {
  return {middle_of(a.x, b.x), middle_of(a.y, b.y), middle_of(a.z, b.z)};
}
inline Vector2 middle_of(Vector2 a, Vector2 b) { return {middle_of(a.x, b.x), middle_of(a.y, b.y)}; }

}  // namespace rulka::modeling_detail
