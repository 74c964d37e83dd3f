#pragma once
// Copying selected faces out into a mesh of their own.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A new mesh (every id fresh, the mesh's too) holding copies of the selected
// faces in list order, of the vertices they use in list order, and of the
// edges between those vertices that are sides of the copies (creases kept).
// Positions, UV lists, materials and paint grids are copied unchanged.
// Nothing when the set names no face of the mesh.
std::optional<Mesh> extract_selected_faces(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
