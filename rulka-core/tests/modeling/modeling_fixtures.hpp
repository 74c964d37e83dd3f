#pragma once
// Small meshes and lookups shared by the modelling tests.
#include <initializer_list>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// Faces of build_box_mesh (corners at +-1): their list positions.
inline constexpr int kBoxMinusZ = 0;
inline constexpr int kBoxPlusZ = 1;
inline constexpr int kBoxMinusX = 2;
inline constexpr int kBoxPlusX = 3;
inline constexpr int kBoxTop = 4;  // y = +1
inline constexpr int kBoxMinusY = 5;

Mesh box_mesh();

// The ids of the faces at the given list positions.
IdSet face_ids_at(const Mesh& mesh, std::initializer_list<int> indices);
IdSet all_face_ids(const Mesh& mesh);

// A flat grid of columns x rows unit quads in the plane z = 0, counter-
// clockwise from +z; vertex (i, j) at (i, j, 0) is vertices[j * (columns + 1) + i].
Mesh grid_mesh(int columns, int rows);

// The mesh's face with this id (fails the test when missing).
const Face& face_with_id(const Mesh& mesh, const Uuid& id);
const Edge* edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b);
std::vector<Vector3> corner_positions(const Mesh& mesh, const Face& face);

}  // namespace rulka::test
