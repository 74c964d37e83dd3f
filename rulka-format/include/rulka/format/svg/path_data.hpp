#pragma once
// Text-level geometry readers of the SVG importer: numbers, path data,
// ellipse outlines and transform lists, giving plain geometry in the
// drawing's user units (before any element transform). All arithmetic is in
// 32-bit floats. A contour (SvgPath) is a closed outline: its last point
// connects back to the first, which is not repeated.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::format {

using SvgPath = std::vector<Vector2>;

// An SVG matrix: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct SvgTransform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const SvgTransform&, const SvgTransform&) = default;
};

// m x t: applies t first, then m.
SvgTransform compose_svg_transforms(const SvgTransform& m, const SvgTransform& t);
Vector2 apply_svg_transform(const SvgTransform& m, Vector2 p);

// A cursor over ASCII text; `position` never passes the end.
struct NumberScanner {
  std::string_view text;
  std::size_t position = 0;
};

// One number of SVG syntax after skipping separators (white space and
// commas): [sign] (digits [. digits] | . digits) [e [sign] digits]. The
// conversion is correctly rounded. Nothing, with the sign left unread, when
// no mantissa follows; nothing, with the number consumed, when it is not
// finite. "0.5.5" reads 0.5 then .5; "1-2" reads 1 then -2.
std::optional<float> scan_svg_number(NumberScanner& scanner);

// Every number of a free-form list; unreadable characters are stepped over
// one at a time.
std::vector<float> parse_number_list(std::string_view text);

// Path commands are read as forgivingly as browsers do: an unreadable
// command or argument is skipped and the geometry read so far stays. Curves
// add `segments` points each; arcs about segments / 2 per quarter turn. An
// arc's two flags are one character each, 0 or 1, and need no separator
// ("a7 7 0 100 14" is flags 1 and 0, then the end point 0 14).
// Contours of fewer than 3 distinct points are dropped. Nothing when one
// contour holds more than 16,384 points or all together more than 200,000.
inline constexpr std::size_t kMaxContourPoints = 16384;
inline constexpr std::size_t kMaxPathPoints = 200000;
std::optional<std::vector<SvgPath>> parse_path_data(std::string_view text, std::uint32_t segments);

// Keeps a point when it is the first or lies more than 1e-5 (squared
// distance 1e-10, in 32-bit floats) from the last kept point; a point whose
// distance is not a number is dropped. Then, once, drops the last point
// when at least two remain and it coincides with the first in that sense.
std::vector<Vector2> dedup_path_points(std::vector<Vector2> points);

// n points of the ellipse, from (cx + rx, cy) in the direction of increasing
// angle: point k at angle k * 2pi / n.
std::vector<Vector2> sample_ellipse_points(float cx, float cy, float rx, float ry, std::size_t n);

// translate, scale, rotate (about a point with three arguments), skewX,
// skewY and matrix, names matched case-insensitively; the first written is
// the outermost. Unknown or incomplete entries count as identity.
SvgTransform parse_transform_list(std::string_view text);

}  // namespace rulka::format
