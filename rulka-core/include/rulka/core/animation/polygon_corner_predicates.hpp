#pragma once
// Corner tests of the bevel's polygon handling. The turning test over 2-D
// polygons, is_polygon_corner, lives with the other polygon filters in
// rulka/core/modeling/polygon_corner_filters.hpp.
#include <cstddef>
#include <span>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Whether the side leaving corner i of the closed face (corner i to corner
// i + 1, the last to the first) is in `keys`, whichever way the side runs.
// `i` must be a corner index.
bool face_corner_edge_in_set(std::span<const Uuid> face_vertex_ids, std::size_t i, const EdgeKeySet& keys);

}  // namespace rulka
