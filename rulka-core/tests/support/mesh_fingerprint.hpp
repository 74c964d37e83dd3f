#pragma once
// A 64-bit FNV-1a digest of a mesh, exact to the bit: ids, float bit
// patterns, list order, materials, uvs and whether a paint grid is present.
// Tests pin an algorithm's output with it, so that reworking the algorithm
// for speed cannot change a single bit unnoticed.
#include <bit>
#include <cstdint>
#include <span>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// FNV-1a over bytes, little-endian words, float bits and id lists.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void byte(std::uint8_t b) { h = (h ^ b) * 1099511628211ull; }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void id(const Uuid& u) {
    for (std::uint8_t b : u.bytes) byte(b);
  }
  void ids(std::span<const Uuid> list) {
    u32(static_cast<std::uint32_t>(list.size()));
    for (const Uuid& u : list) id(u);
  }
};

std::uint64_t mesh_fingerprint(const Mesh& mesh);
// The ids, in the order given.
std::uint64_t ids_fingerprint(std::span<const Uuid> ids);

}  // namespace rulka::test
