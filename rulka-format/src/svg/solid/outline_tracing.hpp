#pragma once
// The outlines of a filled area traced so that they separate wherever the
// area does: the step after Clipper's union, on its integer points.
//
// Clipper's union gives outlines that cross nowhere, outer ones
// counter-clockwise and holes clockwise (y up), the filled area to the left
// of every side; but they may still touch at points, a corner of one may lie
// on a side of another, and two sides may run along each other in opposite
// directions (a slit of no width). Clipper's own "strictly simple" pass
// separates them, at a cost that grows with the cube of the touches. Here:
// sides are split where a corner lies on them, sides that cancel are
// dropped, and the outlines are walked again, leaving each corner by the
// side that turns most sharply left (the first met turning clockwise from
// the way back), so that each walk bounds one corner of the area at every
// point it passes. Outlines that touch at points become separate walks, and
// a hole touching its outline at one point joins it there as a walk through
// that point twice. With a tolerance, corners closer than it are made one
// first and a corner that close to a side is taken onto it, so outlines that
// meet within rounding meet exactly. Near linear: corners sorted by x find
// their close neighbours, a grid finds corners on sides, and the sides are
// sorted once by the corner they leave and their exact integer angle.
#include <clipper.hpp>
#include <optional>
#include <vector>

namespace rulka::format::detail {

using IntRing = std::vector<ClipperLib::IntPoint>;

struct IntRegion {
  IntRing outer;               // counter-clockwise
  std::vector<IntRing> holes;  // clockwise, inside the outer
};

// `rings`: the union's outlines, points within 2^30 of the origin;
// `tolerance`: 0 for exact contact only. Nothing when the work passes a
// budget (crowds of corners or of long sides) or the walk finds the
// outlines inconsistent (a side met twice). `moved`, when given, tells
// whether the tolerance moved anything: if not, the result is the exact one.
std::optional<std::vector<IntRegion>> trace_filled_outlines(const ClipperLib::Paths& rings, ClipperLib::cInt tolerance,
                                                            bool* moved = nullptr);

}  // namespace rulka::format::detail
