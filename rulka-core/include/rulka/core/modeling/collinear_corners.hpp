#pragma once
// Removing the corners of a vertex loop that lie on straight runs.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {

// The loop without its straight-through corners: while more than 3 remain,
// the first corner (in loop order, rescanning from the start after each
// removal) whose incoming and outgoing sides are both longer than 1e-4,
// point the same way (positive dot product) and are parallel within about
// 1e-4 radians (|d1 x d2|^2 <= |d1|^2 * 1e-8 * |d2|^2) is removed. Corners
// next to an unplaced vertex stay. An empty map or at most 3 ids: the loop
// unchanged.
std::vector<Uuid> drop_collinear_loop_corners(std::vector<Uuid> ids, const IdMap<Vector3>& positions);

}  // namespace rulka
