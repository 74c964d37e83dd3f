#pragma once
// Face lists of the box and cylinder builders.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// For i in [begin, end): the quad (first_i, first_(i+1) mod n, second_(i+1)
// mod n, second_i) made by new_face. Indices at or past `ring_size`, or
// beyond either ring, give no face.
std::vector<Face> cylinder_side_faces(std::span<const Uuid> first_ring, std::span<const Uuid> second_ring,
                                      std::size_t ring_size, std::size_t begin, std::size_t end);

// One new_face per row, from the ids of the four indexed vertices; a row with
// an index past the vertex list gives no face.
std::vector<Face> box_faces_from_table(std::span<const std::array<std::size_t, 4>> rows,
                                       std::span<const Vertex> vertices);

}  // namespace rulka
