#pragma once
// Small meshes and lookups for the slide, relax, push/pull, arc and
// circlify tests.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// An open tube along X: rings at x = x0, x0 + 1, ... (rings of them), each of
// `around` vertices at (x, cos a, sin a); vertex (ring r, k) is
// vertices[r * around + k]. Quads are wound outward.
Mesh tube_along_x(int rings, int around, float x0);

// A flat grid of columns x rows unit quads in z = 0, facing +z; vertex
// (i, j) at (i, j, 0) is vertices[j * (columns + 1) + i].
Mesh flat_grid(int columns, int rows);

// The ids of the two-ended edges joining consecutive ids of the list (the
// last with the first when `closed`).
IdSet edges_along(const Mesh& mesh, const std::vector<Uuid>& vertices, bool closed);

// The ids of the vertices at the given list positions.
std::vector<Uuid> vertex_ids_at(const Mesh& mesh, const std::vector<int>& positions);

// Vertex id -> position.
IdMap<Vector3> positions_of(const Mesh& mesh);

const Face* face_with_id(const Mesh& mesh, const Uuid& id);

}  // namespace rulka::test
