#pragma once
// Whether a subtraction's result has less volume than its target: a cutter
// that only touches the target from outside splits faces along the contact
// and takes nothing.
#include "rulka/core/document/mesh.hpp"

namespace rulka::csg_detail {

// The volume the faces enclose, in doubles about `reference` (a point near
// the change keeps the far parts' rounding out of the sum).
double enclosed_volume(const Mesh& mesh, Vector3 reference);

// Whether `result` encloses measurably less than `target`: by more than a
// millionth of the cutter's own volume, far above what rounding the new
// corners to 32-bit floats changes.
bool removes_volume(const Mesh& target, const Mesh& result, const Mesh& cutter);

}  // namespace rulka::csg_detail
