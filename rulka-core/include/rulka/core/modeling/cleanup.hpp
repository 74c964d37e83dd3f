#pragma once
// The Cleanup Mesh repair sequence.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The lexicographically smallest rotation of a corner cycle, ids compared
// as 16-byte big-endian numbers (a prefix is smaller).
std::vector<Uuid> min_cyclic_rotation(std::span<const Uuid> cycle);

struct CleanupResult {
  Mesh mesh;
  std::uint64_t removed_vertices = 0;
  std::uint64_t removed_faces = 0;
  std::uint64_t reversed_faces = 0;
};

// In order: weld every vertex within 1e-4; remove degenerate faces; remove
// faces running through the same vertices in opposite directions, in pairs
// (the first of each direction in face order; same-direction duplicates
// stay); make windings consistent and outward. The counts compare with the
// input (floored at 0); vertices left without faces stay. Nothing when no
// step changed anything.
std::optional<CleanupResult> cleanup_mesh_geometry(const Mesh& mesh);

}  // namespace rulka
