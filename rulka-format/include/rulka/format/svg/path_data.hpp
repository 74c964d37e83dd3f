#pragma once
// Outline geometry of the SVG importer. A contour is a closed outline: its
// last point connects back to the first, which is not repeated.
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::format {

// Keeps a point when it is the first or lies more than 1e-5 (squared
// distance 1e-10, in 32-bit floats) from the last kept point; a point whose
// distance is not a number is dropped. Then, once, drops the last point
// when at least two remain and it coincides with the first in that sense.
std::vector<Vector2> dedup_path_points(std::vector<Vector2> points);

}  // namespace rulka::format
