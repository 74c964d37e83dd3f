#pragma once
// Walking a face list for the faces the UV commands act on.
#include <cstddef>
#include <set>
#include <span>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct FaceCursor {
  std::span<const Face> faces;
  std::size_t position = 0;  // the next face to look at
};

// The next face from the cursor on whose id is in the set and which has one
// UV per corner, or null when the list is exhausted; the cursor moves past
// it, so repeated calls visit the matching faces in list order.
const Face* next_selected_face_with_uvs(FaceCursor& cursor, const std::set<Uuid>& face_ids);

}  // namespace rulka
