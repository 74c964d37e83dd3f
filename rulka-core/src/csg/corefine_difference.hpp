#pragma once
// The one place that sees CGAL: the difference of two triangle meshes by
// corefinement with exact predicates, on plain arrays so that CGAL's
// headers stay inside corefine_difference.cpp.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rulka::csg_detail {

// An indexed triangle mesh; each triangle carries a source code the
// difference passes on to every piece of it.
struct TriangleSoup {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // counter-clockwise from outside
  std::vector<std::int64_t> sources;                    // one per triangle
};

struct CorefinedDifference {
  std::vector<std::array<double, 3>> points;
  // Per point: the index of the target point it is (still at its place), or
  // -1 for a point of the cutter or a new intersection point.
  std::vector<std::int64_t> target_points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::int64_t> sources;  // the source code of the triangle each piece came from
};

// Why corefine_difference gave nothing.
enum class CorefineFailure : std::uint8_t {
  target,      // the target is no sound solid (closed, outward, not self-intersecting)
  cutter,      // nor is the cutter
  not_a_solid  // the difference would not be one: pieces meeting along edges or at points
};

// target minus cutter. Nothing unless both are closed oriented manifolds,
// free of self-intersections and degenerate triangles, bounding a volume
// with outward faces, and the corefinement gives a sound volume; then
// `failure`, when given, tells why.
std::optional<CorefinedDifference> corefine_difference(const TriangleSoup& target, const TriangleSoup& cutter,
                                                       CorefineFailure* failure = nullptr);

// The same, local: `patch` is the part of a closed target around the cutter
// (every target face that reaches into a box about the cutter), an open
// surface whose border lies clear of the cutter. Gives what becomes of the
// patch: its pieces outside the cutter and the cutter's pieces inside the
// target (wound inward), so that with the rest of the target it bounds the
// difference. Nothing unless the cutter is a closed oriented manifold free of
// self-intersections, bounding a volume with outward faces, and its surface
// plainly crosses the patch: no piece of one lies in the other's surface,
// every piece can be told inside or outside, and the border is not reached.
// The caller then takes corefine_difference on the whole target.
std::optional<CorefinedDifference> corefine_patch_difference(const TriangleSoup& patch, const TriangleSoup& cutter);

// What keeps a triangle mesh from bounding a volume, for telling the user.
enum class SolidFault : std::uint8_t { none, not_closed, self_intersecting, inside_out };

// The first fault found, in that order (a degenerate triangle counts as not
// closed, since the surface has a slit there).
SolidFault solid_fault(const TriangleSoup& soup);

}  // namespace rulka::csg_detail
