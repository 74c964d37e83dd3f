#pragma once
// Face-list helpers many editing algorithms share.
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Removes the faces whose id is in `ids`, keeping the others in order.
void remove_faces_in_set(std::vector<Face>& faces, const IdSet& ids);

// Inserts the id of every face with at least one corner in `vertex_ids`.
void collect_faces_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out);

}  // namespace rulka
