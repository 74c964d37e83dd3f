#pragma once
// The structural gate for candidate meshes, and the two orientation folds
// the winding repair uses.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// True when vertex ids are unique and every face has at least 3 pairwise
// distinct corners that all name vertices, an empty or one-per-corner UV list,
// and a polygon normal. Edges are not examined.
bool validate_mesh(const Mesh& mesh);

// `total` plus the signed volume of the listed faces (fan tetrahedra from the
// origin), each face read backwards when reversed[face index] is non-zero.
// Corners without a position are dropped. Summed in the order of
// `face_indices`.
float sum_faces_signed_volume(float total, std::span<const std::size_t> face_indices, std::span<const Face> faces,
                              std::span<const std::uint8_t> reversed, const IdMap<Vector3>& positions);

// `total` plus n . (c - reference) over the listed faces that have a normal
// n, c the mean of the face's resolved corners.
float sum_faces_normal_offset(float total, std::span<const std::size_t> face_indices, std::span<const Face> faces,
                              std::span<const std::uint8_t> reversed, const IdMap<Vector3>& positions,
                              Vector3 reference);

}  // namespace rulka
