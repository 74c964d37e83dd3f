#pragma once
// Paint grids for the pieces a face is cut into. A grid spans the polygon
// frame of its face (compute_polygon_frame); each piece gets the part of its
// parent's grid that its own outline covers, at the parent's cell density,
// so the pieces together hold about as many cells as the parent did.
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

// One grid per piece (none for a piece that covers no painted cell). Pieces
// are given by their corner positions and lie in the parent's plane.
std::vector<std::optional<StoredGrid>> split_paint_grid(const StoredGrid& parent,
                                                        std::span<const Vector3> parent_corners,
                                                        std::span<const std::vector<Vector3>> pieces);

}  // namespace rulka::modeling_detail
