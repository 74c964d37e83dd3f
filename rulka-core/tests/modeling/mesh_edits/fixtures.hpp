#pragma once
// Small meshes and lookups for the tests of the edits that cut, join, remove,
// extract, mirror and thicken parts of a mesh.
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

// The first vertex at exactly this position, or null.
const Vertex* vertex_at(const Mesh& mesh, Vector3 position);

// The corner positions of a face (missing corners skipped).
std::vector<Vector3> face_positions(const Mesh& mesh, const Face& face);

// The ids of the faces at the given list positions.
IdSet face_ids(const Mesh& mesh, const std::vector<int>& positions);

// An axis-aligned box from `low` to `high`, wound outward.
Mesh box_between(Vector3 low, Vector3 high);

}  // namespace rulka::test
