#pragma once
// Which faces of one object the face-based tools (the UV actions) treat as
// selected, whatever the selection mode.
#include <set>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// The ids of the covered faces, in list order.
std::vector<Uuid> covered_face_ids(const SelectionState& selection, const std::set<EdgeKey>& selected_edge_keys,
                                   std::span<const Face> faces);

}  // namespace rulka
