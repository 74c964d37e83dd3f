#pragma once
// Small meshes and lookups for the loop cut, connect and solidify tests.
#include <cstddef>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// The two-ended edge joining a and b in either direction, or null.
const Edge* edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b);
// The first vertex within 1e-5 of the position, or null.
const Vertex* vertex_near(const Mesh& mesh, Vector3 position);
// The face with this id, or null.
const Face* face_with_id(const Mesh& mesh, const Uuid& id);
// Vertices that no face uses.
std::size_t orphan_vertex_count(const Mesh& mesh);
// Every face's id.
IdSet all_face_ids(const Mesh& mesh);

// columns x rows unit quads in the plane z = height, wound towards +z;
// vertex (i, j) is vertices[j * (columns + 1) + i], face (i, j) faces[j * columns + i].
Mesh grid_sheet(int columns, int rows, float height = 0.0f);

// A closed cylinder of radius 1 from y = -1 to 1: `segments` side quads and
// two polygon caps. Side quad i is faces[i]; vertex i on the bottom ring,
// segments + i on the top.
Mesh tube_with_caps(int segments);

}  // namespace rulka::test
