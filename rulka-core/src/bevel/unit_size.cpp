#include "bevel/unit_size.hpp"

#include <algorithm>
#include <cmath>

namespace rulka::detail {

float bevel_bounds_size(const Mesh& mesh) {
  if (mesh.vertices.empty()) return 0.0f;
  Vector3 low = mesh.vertices.front().position;
  Vector3 high = low;
  for (const Vertex& vertex : mesh.vertices) {
    const Vector3 p = vertex.position;
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return std::max({high.x - low.x, high.y - low.y, high.z - low.z});
}

float bevel_unit_factor(const Mesh& mesh) { return bevel_unit_factor_for(bevel_bounds_size(mesh)); }

float bevel_unit_factor_for(float size) {
  if (!(size > 0.0f) || !std::isfinite(size)) return 1.0f;
  int exponent = 0;
  std::frexp(size, &exponent);  // size in [2^(exponent - 1), 2^exponent)
  // Far from the range a float scales exactly in, the mesh stays as it is.
  const int shift = std::clamp(2 - exponent, -100, 100);
  return std::ldexp(1.0f, shift);
}

Mesh scaled_bevel_input(const Mesh& mesh, float factor) {
  Mesh scaled = mesh;
  for (Vertex& vertex : scaled.vertices) vertex.position = vertex.position * factor;
  return scaled;
}

}  // namespace rulka::detail
