#pragma once
// Face-list helpers many editing algorithms share.
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Removes the faces whose id is in `ids`, keeping the others in order.
void remove_faces_in_set(std::vector<Face>& faces, const IdSet& ids);

}  // namespace rulka
