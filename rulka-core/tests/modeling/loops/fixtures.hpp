#pragma once
// Small meshes and lookups for the fill, bridge and selection-walk tests.
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// A flat grid of columns x rows unit quads in z = 0 facing +z; vertex (i, j)
// is vertices[j * (columns + 1) + i], face (i, j) is faces[j * columns + i].
Mesh grid_mesh(int columns, int rows);
// A closed quad torus of rows x columns quads.
Mesh torus_mesh(int rows, int columns);
// The edge joining a and b in either direction (fails the test when absent).
Uuid edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b);
// The mesh without the faces at the given list positions (edges re-derived).
Mesh without_faces(const Mesh& mesh, const std::vector<int>& positions);
// Sum of the signed areas, seen from +z, of the given faces (fan from corner
// 0).
double signed_area_z(const Mesh& mesh, const IdSet& face_ids);
IdSet ids_of_edges(const Mesh& mesh, const std::vector<std::pair<int, int>>& vertex_pairs);

}  // namespace rulka::test
