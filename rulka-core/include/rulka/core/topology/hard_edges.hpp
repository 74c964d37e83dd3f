#pragma once
// Edge classifiers: hard edges (a sharp angle between their two faces) and
// open edges (one face side).
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Edges used by exactly two face sides whose faces both have normals meeting
// at more than `angle_degrees` (cos(angle) > n1 . n2, strictly). Linear.
IdSet find_hard_edges(const Mesh& mesh, float angle_degrees);

// Edges whose key exactly one face side uses. Linear.
IdSet find_open_edges(const Mesh& mesh);

}  // namespace rulka
