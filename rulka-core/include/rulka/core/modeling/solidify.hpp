#pragma once
// Giving faces thickness: an offset copy joined to its source by rim quads.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Offsets every corner of the selected faces by `thickness` along the
// normalised sum of the unit normals of the selected faces using it (a zero
// sum gives no offset corner), adds one reversed offset face per selected
// face whose corners all moved, and one rim quad per boundary side of the
// selection (a side used once among the selected faces with a normal).
//
// Source faces: removed when only part of the mesh is selected; when every
// face is selected, kept in whole-object mode, and in face mode kept only if
// the mesh is open. Windings are then made consistent and every closed piece
// faces outward (orient_face_winding), which is what turns a slab made from
// an open sheet the right way round; nothing is reversed after that.
//
// Offset vertices are appended in the order of their source vertices, and
// vertices the operation leaves unused (sources whose faces were removed,
// offsets no face took) are dropped; vertices no face used before stay. Returns
// the mesh (same id) and the ids of the offset and rim faces, or nothing for
// |thickness| <= 1e-6, a non-finite thickness, no selected face of the mesh,
// no selected face with a normal, or no face made.
std::optional<MeshEditResult> solidify_faces(const Mesh& mesh, const IdSet& face_ids, float thickness,
                                             bool whole_object);

// solidify_faces over every face of the mesh, whole-object mode.
std::optional<MeshEditResult> solidify_entire_mesh(const Mesh& mesh, float thickness);

}  // namespace rulka
