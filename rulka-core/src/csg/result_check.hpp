#pragma once
// The last look at a subtraction's result before anyone commits it: what a
// reader of the exported triangles would reject. Sides are matched by ids
// only, never through vertices that lie on them, and corners closer than a
// small share of the model's size count as one.
#include <optional>

#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::csg_detail {

// Nothing when the mesh is sound; else result_not_solid for a side not
// matched exactly once each way (when `closed` is asked for) or a vertex
// lying inside a face's side and a corner of neither face along it (a
// T-junction), and result_too_fine for two
// distinct vertices closer than a quarter of a millionth of the model's size or a face
// drawn and exported with a triangle of no area (polygon_triangles).
std::optional<SubtractionRefusal> result_fault(const Mesh& mesh, bool closed);

}  // namespace rulka::csg_detail
