#pragma once
// Small meshes for the reader and writer tests.
#include <cstdint>

#include "rulka/core/document/mesh.hpp"

namespace rulka::format::testing {

// A deterministic id: `n` in the last bytes, version-4 bits set.
Uuid test_id(std::uint32_t n);

// A square of four vertices split into two faces, with creases, UVs, a
// material on one face and a 2 x 3 paint grid on the other (first cell
// unpainted).
Mesh sample_mesh();

// A grid of quads with `faces` faces (rounded up to whole rows), every face
// with UVs, every tenth face with a material and every hundredth with a
// small paint grid.
Mesh large_mesh(std::size_t faces);

}  // namespace rulka::format::testing
