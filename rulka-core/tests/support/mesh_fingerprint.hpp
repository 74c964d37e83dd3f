#pragma once
// A 64-bit FNV-1a digest of a mesh, exact to the bit: ids, float bit
// patterns, list order, materials, uvs and whether a paint grid is present.
// Tests pin an algorithm's output with it, so that reworking the algorithm
// for speed cannot change a single bit unnoticed.
#include <cstdint>
#include <span>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

std::uint64_t mesh_fingerprint(const Mesh& mesh);
// The ids, in the order given.
std::uint64_t ids_fingerprint(std::span<const Uuid> ids);

}  // namespace rulka::test
