#pragma once
// The outlines the Inset tool would produce, for its viewport handle.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"

namespace rulka {

// One outline per selected face (mesh order), or, with `region` set and two or
// more ids in the set, one per side-connected region of selected faces (in the
// order of each region's first face): the boundary corners and where the inset
// by `amount` puts them. Faces or regions that cannot be inset give none; an
// amount that is not a finite positive number, or an empty set, gives an
// empty list.
std::vector<InsetOutline> inset_preview_outlines(const Mesh& mesh, const IdSet& face_ids, float amount, bool region);

}  // namespace rulka
