#pragma once
// Tests over closed 2-D polygons and face corners shared by the region inset
// and the bevel.
// A closed polygon is a list of corners; corner i joins corner i + 1 and the
// last corner joins the first.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The polygon when it is convex (either winding), else nothing; nothing given
// gives nothing. Polygons of fewer than 4 corners always pass. The turn at a
// corner is (cur - prev) x (next - cur); turns of magnitude 1e-4 or less are
// ignored, the first other turn fixes the sign, and a later turn whose
// product with that sign is below -1e-4 makes the polygon non-convex.
std::optional<std::vector<Vector2>> keep_if_convex_polygon(const std::optional<std::vector<Vector2>>& polygon);

// The same test without copying.
bool is_convex_polygon(std::span<const Vector2> polygon);

// With a point: 0.95 x the smallest distance from it to the lines through the
// polygon's sides (sides of length 1e-4 or less skipped, NaN distances
// ignored; +infinity when no side counts). Without a point: the fallback.
float max_safe_inset_distance(const std::optional<Vector2>& point, float fallback, std::span<const Vector2> polygon);

// Whether the closed polygon turns at corner i: both sides at it longer than
// 1e-6 and the cross product of their unit directions above 1e-4 in
// magnitude. `i` must be a corner index.
bool is_polygon_corner(std::span<const Vector2> polygon, std::size_t i);

// The ascending indices of the corners where the polygon turns; all indices
// when fewer than 3 qualify or the polygon has at most 2 corners; empty for
// no polygon.
std::vector<std::size_t> filter_polygon_corners(const std::optional<std::vector<Vector2>>& polygon);

// Whether the side leaving corner i of the closed face (corner i to corner
// i + 1, the last to the first) is in `keys`, whichever way the side runs.
// `i` must be a corner index.
bool face_corner_edge_in_set(std::span<const Uuid> face_vertex_ids, std::size_t i, const EdgeKeySet& keys);

}  // namespace rulka
