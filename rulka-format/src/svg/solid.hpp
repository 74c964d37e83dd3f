#pragma once
// SVG solids: the filled contours of one shape become one closed mesh, two
// flat caps at z = -depth/2 and +depth/2 joined by side walls.
//
// Notation: a ring is one closed outline as a list of ring entries; an entry
// carries its point and a tag, the index of its vertex pair (pair p is
// vertex 2p at the bottom and 2p + 1 at the top). A region is one outer ring
// (counter-clockwise) with its holes (clockwise). Bridging joins each hole to
// the outline by a zero-width slit, whose two end points then occur twice
// with one tag each; the cap is ear-clipped from that one polygon and its
// triangles joined again into faces that are star-shaped from their first
// corner (drawn whole by their fan), cut short where they stay cut.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/format/svg/path_data.hpp"

namespace rulka::format {

struct SvgRingEntry {
  Vector2 point;
  std::uint64_t tag = 0;
  friend bool operator==(const SvgRingEntry&, const SvgRingEntry&) = default;
};

enum class ContourRole : std::uint8_t { Outer, Hole, Ignored };

// The crossing rule: a ray towards +x crosses the closed outline an odd
// number of times. An edge counts when exactly one end lies above p.y
// (strictly below counts as "p.y < end.y").
bool svg_point_in_contour(Vector2 p, std::span<const Vector2> contour);

// For every contour, the contour of smallest absolute area (the lower index
// on a tie) among those of strictly larger absolute area that hold its first
// point by the crossing rule; none when there is no such contour.
std::vector<std::optional<std::size_t>> find_containing_contours(std::span<const SvgPath> contours,
                                                                 std::span<const float> areas);

// Joins every hole (clockwise, inside the counter-clockwise outer ring) to
// the outline, holes reaching furthest right first: from the hole's
// rightmost point to the nearest outline point whose segment stays inside and
// crosses no edge, or to the nearest outline point when none qualifies. The
// result lists the outline up to the chosen point, the hole from its
// rightmost point round to that point again, the chosen point again, then
// the rest of the outline. Empty when the work passes a bound of a few
// thousand looks per point (crowds of nearly equal points).
std::vector<SvgRingEntry> bridge_holes(std::vector<SvgRingEntry> outer,
                                       std::span<const std::vector<SvgRingEntry>> holes);

// A filled region: its outline (counter-clockwise once built) and its holes.
struct SvgRegion {
  SvgPath outer;
  std::vector<SvgPath> holes;
};

// Whether two sides of the contours touch, cross or overlap (within a
// millionth of the drawing's size), a contour's neighbouring sides folding
// back onto each other included: then containment by first points cannot
// tell the filled area, and SvgFilledArea must. Yes also when the test
// would pass a budget of work.
bool svg_contours_meet(std::span<const SvgPath> contours);

// What filling the contours costs the polygon clipping: the sides it walks
// in every scanbeam they span, plus a share for every crossing of two
// sides. Nothing when that passes kSvgShapeFillWork, the sides cross more
// than kSvgShapeCrossings times, a point is not finite, or counting itself
// passes its budget (crowds of long sides): such a shape is too complex to
// fill. Near linear in the number of sides for shapes within the budget.
inline constexpr std::uint64_t kSvgShapeFillWork = std::uint64_t{1} << 25;
inline constexpr std::uint64_t kSvgShapeCrossings = 32768;
inline constexpr std::uint64_t kSvgCrossingWork = 256;
std::optional<std::uint64_t> svg_fill_work(std::span<const SvgPath> contours);

// The area one outline fills under the nonzero rule: where it winds round
// at all, whichever way. Unlike its signed area, lobes wound against each
// other (a bow-tie, a figure eight) add up instead of cancelling.
double svg_nonzero_area(const SvgPath& contour);

// The area the contours fill under the even-odd or nonzero rule, worked
// out once, as regions with a counter-clockwise outline and clockwise holes
// that cross nothing. Where a hole touched the outline (or another hole) at
// a corner, the two are one ring through that corner twice; otherwise no
// ring touches another or itself, though regions may touch at points. With
// `snap`, corners closer than about a millionth of the drawing's size
// become one and a corner that close to a side becomes a corner of it, so
// that outlines meeting within rounding meet exactly. No regions when
// nothing is filled, the points are not finite, or the work passes its
// budget.
class SvgFilledArea {
 public:
  SvgFilledArea(std::span<const SvgPath> contours, bool even_odd);
  // `snapped`, when given, tells whether snapping moved anything (if not,
  // the regions are the exact ones).
  std::vector<SvgRegion> regions(bool snap, bool* snapped = nullptr) const;

 private:
  struct United;
  std::shared_ptr<const United> united_;  // none when nothing could be united
};

// The outlines of what the contours fill under their rule: each region's
// outline counter-clockwise and its holes clockwise, so that outlines of
// several shapes filled so fill their union under the nonzero rule. Empty
// when nothing is filled or a point is not finite.
std::vector<SvgPath> svg_filled_outlines(std::span<const SvgPath> contours, bool even_odd);

// The closed solid of one shape's contours (points in model units) under the
// even-odd or nonzero fill rule, `depth` along z. Nothing when no region is
// left, a cap cannot be triangulated, a face is flat or not finite, or an
// edge is not shared by exactly two faces.
std::optional<Mesh> extrude_svg_paths(std::span<const SvgPath> contours, bool even_odd, float depth);

}  // namespace rulka::format
