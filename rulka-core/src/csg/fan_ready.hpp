#pragma once
// Faces are drawn, picked and exported as fans from their first corner. A
// cut face is often not convex (a side with a bite taken out of it), and a
// face with a vertex threaded into a side has a straight corner, across
// which a fan would lay a triangle of no area.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::csg_detail {

// The triangles of a polygon as corner index triples, wound as the polygon:
// a triangle as it is, a quad split along whichever diagonal leaves both
// halves facing the polygon's normal, anything else ear-clipped in its plane.
// Nothing when a triangle would be degenerate or a corner is left out.
std::optional<std::vector<std::array<std::size_t, 3>>> triangulate_polygon(std::span<const Vector3> p);
// The same into `out` (false and `out` empty for nothing), for callers that
// triangulate many polygons with one list.
bool triangulate_polygon_into(std::span<const Vector3> p, std::vector<std::array<std::size_t, 3>>& out);

// The polygon (vertex slots into `positions`) ready to be fanned: as it is
// when the fan from its first corner covers it with triangles that all face
// its normal, else turned to start at a corner whose fan does, else split
// into strictly convex pieces. As it is when it cannot be triangulated or a
// piece would have no normal (polygon_unit_normal).
std::vector<std::vector<std::uint32_t>> fan_ready_polygons(const std::vector<std::uint32_t>& polygon,
                                                           std::span<const Vector3> positions);

}  // namespace rulka::csg_detail
