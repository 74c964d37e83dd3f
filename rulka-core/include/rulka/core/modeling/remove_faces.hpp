#pragma once
// Deleting faces and turning faces over.
#include <optional>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The mesh without the faces whose id is in the set (the rest in order) and
// without every vertex that no remaining face uses, loose vertices included;
// the remaining sides keep their edge ids and creases. The mesh gets a fresh
// id. Nothing when no face of the mesh is in the set.
std::optional<Mesh> remove_faces(const Mesh& mesh, const IdSet& face_ids);

// Every face in the set with its corner list and its uv list each reversed
// in full (so each corner keeps its coordinate); ids, materials, paint, edge
// ids and creases stay. Nothing when the set is empty or names no face.
std::optional<Mesh> flip_faces(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
