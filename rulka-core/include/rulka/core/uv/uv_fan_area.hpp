#pragma once
// Fan areas of polygons: every fan triangle from corner 0 counts positively.
// Fewer than three corners give 0. 32-bit throughout.
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

float polygon_fan_area(std::span<const Vector3> corners);
float uv_fan_area(std::span<const Vector2> corners);

}  // namespace rulka
