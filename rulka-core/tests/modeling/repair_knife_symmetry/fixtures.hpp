#pragma once
// Lookups and small meshes for the face-repair, weld and cut tests.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// The mesh's face with this id, or null.
const Face* find_face(const Mesh& mesh, const Uuid& id);
// The two-ended edge joining a and b in either direction, or null.
const Edge* find_edge(const Mesh& mesh, const Uuid& a, const Uuid& b);
// The first vertex at exactly this position, or null.
const Vertex* vertex_at(const Mesh& mesh, Vector3 position);
// The corner positions of a face (missing corners skipped).
std::vector<Vector3> face_positions(const Mesh& mesh, const Face& face);
// The ids of every face, or of the faces at the given list positions.
IdSet face_ids(const Mesh& mesh);
IdSet face_ids(const Mesh& mesh, const std::vector<int>& positions);
// The number of vertices that no face uses.
std::size_t unused_vertex_count(const Mesh& mesh);

// A flat grid of columns x rows unit quads in z = 0, wound towards +z:
// vertex (i, j) at (i, j, 0) is vertices[j * (columns + 1) + i]; face (i, j)
// is faces[j * columns + i].
Mesh flat_grid(int columns, int rows);

// An axis-aligned box from `low` to `high`, wound outward.
Mesh box_between(Vector3 low, Vector3 high);

}  // namespace rulka::test
