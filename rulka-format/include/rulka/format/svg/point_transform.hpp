#pragma once
// Moving the outlines of imported SVG shapes. Both operations take a list of
// closed outlines, move every point, remove repeated points with
// dedup_path_points and return the outlines they keep, in their order.
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/format/svg/path_data.hpp"

namespace rulka::format {

// From drawing coordinates onto the model's plane: (x, y) maps to
// ((x - origin_x) * scale, (origin_y - y) * scale), turning y upwards. The
// origin is a double and the map is worked in doubles, rounded once: the
// centre of a narrow drawing far from its origin (x from 8.0 to 8.014, say)
// is not a float, and rounding it would shift the whole drawing sideways by
// up to half a float step there, which scaling to the requested width
// magnifies.
struct SvgPlanePlacement {
  double origin_x = 0;
  double origin_y = 0;
  double scale = 1;
  friend bool operator==(const SvgPlanePlacement&, const SvgPlanePlacement&) = default;
};

// Keeps outlines with more than 2 points that fill any area: a signed area
// other than zero, or, for an outline crossing itself whose lobes cancel in
// the signed area, area where it winds round at all (the fill rule decides
// later what of it is filled). How small is too small depends on the whole
// drawing, which the reader judges once it has read it.
std::vector<SvgPath> transform_svg_paths(std::vector<SvgPath> paths, const SvgTransform& transform);

// Keeps outlines with more than 2 points (no area test).
std::vector<SvgPath> place_svg_paths_on_plane(std::vector<SvgPath> paths, const SvgPlanePlacement& placement);

// Half the sum of x_i * y_(i+1) - y_i * x_(i+1) around the closed outline,
// taken about its first point in 64 bits, then rounded to a float; positive
// for counter-clockwise points in a y-up frame, zero for an empty outline.
float svg_path_signed_area(const SvgPath& path);

}  // namespace rulka::format
