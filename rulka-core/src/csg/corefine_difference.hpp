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

// target minus cutter. Nothing unless both are closed oriented manifolds,
// free of self-intersections and degenerate triangles, bounding a volume
// with outward faces, and the corefinement gives a sound volume.
std::optional<CorefinedDifference> corefine_difference(const TriangleSoup& target, const TriangleSoup& cutter);

}  // namespace rulka::csg_detail
